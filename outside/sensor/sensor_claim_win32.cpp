#include "outside/sensor/sensor_claim_win32.h"

#include <windows.h>

#include <cstring>

namespace qx::sensor {

namespace {

constexpr DWORD kBlockSize = kMostHolderName + 1;

// A view of the claim's block, unmapped when it goes.
class View {
 public:
  View(HANDLE mapping, DWORD access) : data_(static_cast<char*>(MapViewOfFile(mapping, access, 0, 0, kBlockSize))) {}
  ~View() {
    if (data_) UnmapViewOfFile(data_);
  }
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  char* Data() const { return data_; }

 private:
  char* data_;
};

// The holder's name as the block gives it: printable characters up to the first zero, never
// beyond the block.
std::string ReadHolder(HANDLE mapping) {
  View view(mapping, FILE_MAP_READ);
  if (!view.Data()) return {};
  std::string name;
  for (DWORD i = 0; i < kMostHolderName && view.Data()[i]; ++i) {
    const auto ch = static_cast<unsigned char>(view.Data()[i]);
    name += ch < 32 ? '?' : static_cast<char>(ch);
  }
  return name;
}

}  // namespace

std::unique_ptr<SensorClaim> SensorClaim::Take(const std::string& holder, std::string& heldBy) {
  heldBy.clear();
  SetLastError(ERROR_SUCCESS);
  win::UniqueHandle mapping(
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBlockSize, kSensorClaimName));
  if (!mapping) return nullptr;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    heldBy = ReadHolder(mapping.Get());
    return nullptr;
  }
  View view(mapping.Get(), FILE_MAP_WRITE);
  if (view.Data()) std::memcpy(view.Data(), holder.c_str(), std::min<std::size_t>(holder.size(), kMostHolderName));
  return std::unique_ptr<SensorClaim>(new SensorClaim(std::move(mapping)));
}

}  // namespace qx::sensor
