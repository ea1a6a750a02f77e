#pragma once
// CSysInfoDevice: turns the system's device-change broadcasts into events. It subclasses the
// hidden top-level window of the user-interface thread, registers that window for the
// broadcasts of every device interface class, and for each volume that arrives registers a
// handle notification so that the volume's query-remove reaches it too. The readers
// (GetDeviceType ...) describe the broadcast being handled and are valid only inside an event.
//
// All on the thread that owns the window. Do not destroy the object from inside one of its
// events: the controller releases it from its unload, after the handlers have returned.
#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/win/handles.h"
#include "plugin/controller/device_broadcast.h"

namespace qx {

// The window-message callback a subclassed window calls.
class IHookXP {
 public:
  virtual ~IHookXP() = default;
  virtual LRESULT Message(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, DWORD_PTR dwRefData) = 0;
};

// The notifier's events, in the order the system raises them for one device. Every handler
// does nothing unless overridden.
class SysInfoEvents {
 public:
  virtual ~SysInfoEvents() = default;
  virtual void DeviceArrival(std::int32_t /*DevType*/) {}
  // Setting Cancel denies the removal.
  virtual void DeviceQueryRemove(std::int32_t /*DevType*/, bool& /*Cancel*/) {}
  virtual void DeviceQueryRemoveFailed(std::int32_t /*DevType*/) {}
  virtual void DeviceRemovePending(std::int32_t /*DevType*/) {}
  virtual void DeviceRemoveComplete(std::int32_t /*DevType*/) {}
};

class CSysInfoDevice : public IHookXP {
 public:
  // Subclasses `window` and registers it for device-interface broadcasts. `events` may be null
  // and set later with Advise.
  CSysInfoDevice(HWND window, SysInfoEvents* events);
  // Unregisters every volume notification, then the interface notification, then removes the
  // subclass.
  ~CSysInfoDevice() override;
  CSysInfoDevice(const CSysInfoDevice&) = delete;
  CSysInfoDevice& operator=(const CSysInfoDevice&) = delete;

  void Advise(SysInfoEvents* events) { events_ = events; }
  HWND Window() const { return window_; }
  // False when the window could not be subclassed (no events will come).
  bool Subclassed() const { return subclassed_; }
  // False when the system refused the device-interface registration (broadcasts sent to the
  // window directly still arrive).
  bool InterfaceNotificationRegistered() const { return static_cast<bool>(interfaceNotification_); }

  // Valid while an event is raised.
  std::int32_t GetDeviceType() const;
  std::int32_t GetDeviceFlags() const;
  std::string GetDeviceInterfaceName() const;
  // The drive letter ("E"), or empty.
  std::string GetDeviceVolume() const;

  // Registers (SetHook true) or drops the query-remove notification of one drive. A drive that
  // is no number 0..25 or text beginning with a letter does nothing and gives false.
  bool SetQueryHook(const device::DriveRef& Drive, bool SetHook);
  // The notification handle of a drive, 0 when none is set (for tests and diagnostics).
  HDEVNOTIFY VolumeNotification(int driveIndex) const;

  LRESULT Message(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, DWORD_PTR dwRefData) override;

 private:
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                       DWORD_PTR refData);
  LRESULT Dispatch(WPARAM event, LPARAM lParam);

  HWND window_ = nullptr;
  SysInfoEvents* events_ = nullptr;
  bool subclassed_ = false;
  win::UniqueDeviceNotification interfaceNotification_;
  std::array<win::UniqueDeviceNotification, 26> volumeNotifications_;
  // The broadcast being handled; empty outside a message.
  std::optional<device::DeviceBroadcast> current_;
};

}  // namespace qx
