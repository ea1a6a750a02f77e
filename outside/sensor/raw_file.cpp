/*
 * Writes raw image files and creates folders. WriteNewFile builds "<folder><sep><base>" and picks
 * the first candidate name that cannot be opened: "<base><ext>", then "<base>_2<ext>", and so on
 * up to "_999". It writes the bytes and removes the file if the write or the close fails.
 * WriteRawImage and WriteIncompleteImage take their base names from RawBaseName. MakeFolders
 * creates a path one prefix at a time.
 */
#include "outside/sensor/raw_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#ifdef _WIN32
#include <direct.h>
#endif

namespace qx::sensor {

namespace {
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool Exists(const std::string& path) {
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
    return true;
  }
  return false;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFDIR) != 0;
}

std::string ErrorText(int error, const std::string& path) {
  return path + ": " + std::error_code(error, std::generic_category()).message();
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
  // tm_year counts from 1900 and tm_mon from 0, so both are shifted to calendar values.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

WrittenFile WriteNewFile(const std::string& folder, const std::string& base, const std::string& extension,
                         const std::uint8_t* data, std::size_t bytes) {
  // An empty folder means the current one; a separator is added only when missing, so a trailing
  // "\" is not doubled.
  std::string prefix = folder.empty() ? std::string(".") : folder;
  if (!IsSeparator(prefix.back())) prefix += kSeparator;
  prefix += base;
  std::string path;
  for (int n = 1; n < 1000; ++n) {
    // For base "x" and extension ".raw" the tries are "x.raw", "x_2.raw", "x_3.raw", ...
    path = prefix + (n == 1 ? std::string() : "_" + std::to_string(n)) + extension;
    if (!Exists(path)) break;
  }
  // Cleared so a stale errno is not reported; EIO stands in when fopen sets none.
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return {{}, ErrorText(errno ? errno : EIO, path)};
  const bool written = std::fwrite(data, 1, bytes, f) == bytes;
  // Captured before fclose, which may overwrite errno.
  const int writeError = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    const int error = !written ? writeError : errno;
    // A partly written file is removed, so no truncated image stays behind under a valid name.
    std::remove(path.c_str());
    return {{}, ErrorText(error ? error : EIO, path)};
  }
  return {path, {}};
}

WrittenFile WriteRawImage(const std::string& folder, const CaptureTime& t, std::uint32_t width, std::uint32_t height,
                          const std::uint8_t* samples, std::size_t bytes) {
  return WriteNewFile(folder, RawBaseName(t, width, height), ".raw", samples, bytes);
}

WrittenFile WriteIncompleteImage(const std::string& folder, const CaptureTime& t, const std::uint8_t* samples,
                                 std::size_t bytes) {
  // The date and time fields of a raw name, then a word where the width would be.
  std::string base = RawBaseName(t, 1, 1);
  // Keeps the text before the second underscore: "YYYYMMDD_HHMMSS_1_1" becomes
  // "YYYYMMDD_HHMMSS_incomplete".
  base = base.substr(0, base.find('_', base.find('_') + 1)) + "_incomplete";
  return WriteNewFile(folder, base, ".part", samples, bytes);
}

bool MakeFolders(const std::string& path) {
  std::string folder = path;  // without trailing separators, which the system's stat refuses
  while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
  if (folder.empty()) return false;
  // Every prefix that ends before a separator, then the whole; the ones that exist (drive
  // roots, shares) fail harmlessly.
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    // For "a/b/c" the prefixes tried are "a", "a/b", then the whole "a/b/c".
    if (i < folder.size() && !IsSeparator(folder[i])) continue;
    const std::string part = folder.substr(0, i);
    if (IsFolder(part)) continue;
#ifdef _WIN32
    _mkdir(part.c_str());
#else
    ::mkdir(part.c_str(), 0777);
#endif
  }
  // The results of mkdir are ignored; only this final check decides.
  return IsFolder(folder);
}

}  // namespace qx::sensor
