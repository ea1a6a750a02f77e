#include "outside/sensor/raw_file.h"

#include <cstdio>
#include <ctime>

namespace qx::sensor {

namespace {
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

bool Exists(const std::string& path) {
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return true;
  }
  return false;
}
}  // namespace

CaptureTime LocalCaptureTime() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::string WriteRawImage(const std::string& folder, const CaptureTime& t, std::uint32_t width, std::uint32_t height,
                          const std::uint8_t* samples, std::size_t bytes) {
  std::string prefix = folder.empty() ? std::string(".") : folder;
  if (prefix.back() != '\\' && prefix.back() != '/') prefix += kSeparator;
  prefix += RawBaseName(t, width, height);
  std::string path;
  for (int n = 1; n < 1000; ++n) {
    path = prefix + (n == 1 ? std::string() : "_" + std::to_string(n)) + ".raw";
    if (!Exists(path)) break;
  }
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {};
  const bool written = std::fwrite(samples, 1, bytes, f) == bytes;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    std::remove(path.c_str());
    return {};
  }
  return path;
}

}  // namespace qx::sensor
