#pragma once
// DataSource: what DS_Entry serves. It answers the source's identity in any state, opens the
// session for one application at a time (taking the sensor claim the plug-in takes too), keeps
// the manager's entry points for its callbacks and memory, passes every other triplet to the
// open Source, and closes it again.
#include <memory>
#include <string>

#include "outside/sensor/sensor_claim_win32.h"
#include "twain/acquisition_win32.h"
#include "twain/memory.h"
#include "twain/source.h"

namespace qx::twain {

// The manager's allocator when it gave us one, the system's movable global memory otherwise.
class Win32Memory : public Memory {
 public:
  void Use(const TW_ENTRYPOINT* entry) { entry_ = entry; }
  TW_HANDLE Allocate(std::uint32_t size) override;
  void Free(TW_HANDLE handle) override;
  void* Lock(TW_HANDLE handle) override;
  void Unlock(TW_HANDLE handle) override;
  std::size_t SizeOf(TW_HANDLE handle) override;

 private:
  const TW_ENTRYPOINT* entry_ = nullptr;
};

class DataSource {
 public:
  TW_UINT16 Entry(pTW_IDENTITY origin, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);

  // The identity every application sees.
  static TW_IDENTITY Identity();

 private:
  struct Session {
    TW_IDENTITY App{};
    std::unique_ptr<sensor::SensorClaim> Claim;
    std::unique_ptr<Acquisition> Device;
    std::unique_ptr<Source> Twain;
  };
  TW_UINT16 Open(pTW_IDENTITY origin, pTW_IDENTITY self);
  TW_UINT16 Close(pTW_IDENTITY origin);
  TW_UINT16 Refuse(TW_UINT16 condition, const std::string& reason);
  bool Notify(TW_UINT16 msg);
  bool FromSessionApp(pTW_IDENTITY origin) const;

  TW_IDENTITY self_ = Identity();
  TW_ENTRYPOINT entry_{};
  bool haveEntry_ = false;
  Win32Memory memory_;
  std::shared_ptr<Session> session_;
  TW_UINT16 condition_ = TWCC_SUCCESS;  // while no session is open
  std::string reason_;
};

// The one data source of the process: DS_Entry has no other place to keep it.
DataSource& TheDataSource();

}  // namespace qx::twain
