/*
 * Turns WM_DEVICECHANGE broadcasts that reach a window into SysInfoEvents calls. The constructor
 * subclasses the window with this object as reference data and registers for device-interface
 * notifications; the destructor releases the volume registrations, then the interface one, then
 * the subclass. Dispatch parses each broadcast into current_ for the length of one event, so the
 * GetDevice accessors answer only from inside an event handler. When a volume arrives,
 * SetQueryHook opens that drive and keeps a handle registration per drive letter; later handle
 * broadcasts map back to a letter through it, and it is dropped when removal is pending.
 */
#include "plugin/controller/CSysInfoDevice.h"

#include <commctrl.h>
#include <dbt.h>

namespace qx {

namespace {

// The subclass's identifier on the window (one notifier per window).
constexpr UINT_PTR kSubclassId = 0x5153;  // "QS"

// The device-interface filter: size 1052, type 5, everything else zero.
struct InterfaceFilter {
  // Size and type fill the first eight bytes and Rest zeroes the remainder; the static_assert
  // keeps the struct exactly as large as its Size field says.
  DWORD Size = device::kInterfaceFilterBytes;
  DWORD DeviceType = device::devtype::DeviceInterface;
  BYTE Rest[device::kInterfaceFilterBytes - 8] = {};
};
static_assert(sizeof(InterfaceFilter) == device::kInterfaceFilterBytes);

// The handle filter: size 1064, type 6, the opened handle at byte 12.
struct HandleFilter {
  DWORD Size = device::kHandleFilterBytes;
  DWORD DeviceType = device::devtype::Handle;
  DWORD Reserved = 0;
  HANDLE Handle = nullptr;
  BYTE Rest[device::kHandleFilterBytes - 16] = {};
};
static_assert(sizeof(HandleFilter) == device::kHandleFilterBytes);

}  // namespace

CSysInfoDevice::CSysInfoDevice(HWND window, SysInfoEvents* events) : window_(window), events_(events) {
  // A null or destroyed window leaves the object inert: nothing is subclassed or registered, so
  // the destructor has nothing to remove.
  if (!window_ || !IsWindow(window_)) return;
  subclassed_ =
      SetWindowSubclass(window_, &CSysInfoDevice::SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)) != 0;
  InterfaceFilter filter;
  // A failed registration leaves interfaceNotification_ empty, and no error is raised.
  interfaceNotification_.Reset(RegisterDeviceNotificationA(window_, &filter, device::kAllInterfaceClasses));
}

CSysInfoDevice::~CSysInfoDevice() {
  for (auto& n : volumeNotifications_) n.Reset();
  interfaceNotification_.Reset();
  if (subclassed_) RemoveWindowSubclass(window_, &CSysInfoDevice::SubclassProc, kSubclassId);
}

LRESULT CALLBACK CSysInfoDevice::SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                              DWORD_PTR refData) {
  auto* self = reinterpret_cast<CSysInfoDevice*>(refData);
  // Without reference data the message only gets default processing.
  if (!self) return DefSubclassProc(hwnd, msg, wParam, lParam);
  return self->Message(hwnd, msg, wParam, lParam, refData);
}

LRESULT CSysInfoDevice::Message(HWND hWnd, UINT uiMsg, WPARAM wParam, LPARAM lParam, DWORD_PTR) {
  // Only the event codes from DeviceArrival through RemoveComplete are handled. A zero result from
  // Dispatch falls through to DefSubclassProc, so only a denied query-remove replaces the default
  // answer.
  if (uiMsg == WM_DEVICECHANGE && wParam >= device::dbt::DeviceArrival && wParam <= device::dbt::RemoveComplete) {
    if (const LRESULT result = Dispatch(wParam, lParam)) return result;
  }
  return DefSubclassProc(hWnd, uiMsg, wParam, lParam);
}

LRESULT CSysInfoDevice::Dispatch(WPARAM event, LPARAM lParam) {
  // The record is the sender's: read within its own size, never past the largest record.
  const auto* data = reinterpret_cast<const std::uint8_t*>(lParam);
  // current_ is saved and restored, so after a nested broadcast the outer handler's accessors
  // again see its own record.
  const auto previous = current_;  // an event handler may pump a nested broadcast
  current_ = device::ReadBroadcast(data, device::kMaxBroadcastBytes);
  const std::int32_t type = current_->DeviceType;
  // Only the lowest drive letter in the unit mask is hooked, even when the mask names several
  // drives.
  const char letter = type == device::devtype::Volume ? device::LowestDriveLetter(current_->UnitMask) : 0;
  LRESULT result = 0;
  switch (event) {
    case device::dbt::DeviceArrival:
      // The hook is set before the handler runs, so the handler sees the new registration.
      if (letter) SetQueryHook(std::string(1, letter), true);
      if (events_) events_->DeviceArrival(type);
      break;
    case device::dbt::QueryRemove: {
      bool cancel = false;
      if (events_) events_->DeviceQueryRemove(type, cancel);
      // A handler that sets cancel makes the broadcast answer DenyQueryRemove instead of the
      // default.
      if (cancel) result = device::dbt::DenyQueryRemove;
      break;
    }
    case device::dbt::QueryRemoveFailed:
      if (events_) events_->DeviceQueryRemoveFailed(type);
      break;
    case device::dbt::RemovePending:
      if (events_) events_->DeviceRemovePending(type);
      // The registration is released after the handler, so GetDeviceVolume can still map the
      // handle to its letter during the handler.
      if (letter) SetQueryHook(std::string(1, letter), false);
      break;
    case device::dbt::RemoveComplete:
      if (events_) events_->DeviceRemoveComplete(type);
      break;
    default: break;
  }
  current_ = previous;
  return result;
}

std::int32_t CSysInfoDevice::GetDeviceType() const { return current_ ? current_->DeviceType : 0; }

std::int32_t CSysInfoDevice::GetDeviceFlags() const {
  return current_ && current_->DeviceType == device::devtype::Volume ? current_->Flags : 0;
}

std::string CSysInfoDevice::GetDeviceInterfaceName() const {
  return current_ && current_->DeviceType == device::devtype::DeviceInterface ? current_->InterfaceName : std::string();
}

std::string CSysInfoDevice::GetDeviceVolume() const {
  if (!current_) return {};
  if (current_->DeviceType == device::devtype::Volume) {
    const char letter = device::LowestDriveLetter(current_->UnitMask);
    return letter ? std::string(1, letter) : std::string();
  }
  if (current_->DeviceType == device::devtype::Handle && current_->NotificationHandle != 0) {
    // A handle broadcast is mapped back to a drive by comparing it against each of the 26
    // registrations; a match at index 4 gives "E".
    for (int i = 0; i < 26; ++i) {
      const auto h = reinterpret_cast<std::uintptr_t>(volumeNotifications_[i].Get());
      if (h != 0 && h == current_->NotificationHandle) return std::string(1, static_cast<char>('A' + i));
    }
  }
  return {};
}

HDEVNOTIFY CSysInfoDevice::VolumeNotification(int driveIndex) const {
  return driveIndex >= 0 && driveIndex < 26 ? volumeNotifications_[driveIndex].Get() : nullptr;
}

bool CSysInfoDevice::SetQueryHook(const device::DriveRef& Drive, bool SetHook) {
  const auto index = device::DriveIndex(Drive);
  if (!index) return false;
  // Any earlier registration for this drive is released first, so a repeated call leaves one
  // registration; with SetHook false, releasing is all that happens.
  volumeNotifications_[*index].Reset();
  if (!SetHook) return true;
  const std::string path = std::string("\\\\.\\") + static_cast<char>('A' + *index) + ":";
  win::UniqueHandle volume(
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr));
  if (!volume) return false;
  HandleFilter filter;
  filter.Handle = volume.Get();
  volumeNotifications_[*index].Reset(RegisterDeviceNotificationA(window_, &filter, 0));
  // True only when the registration returned a handle.
  return static_cast<bool>(volumeNotifications_[*index]);
}

}  // namespace qx
