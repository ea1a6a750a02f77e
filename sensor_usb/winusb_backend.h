#pragma once
// The real device calls: SetupAPI for the sensor's device-interface class, CreateFile, and
// WinUSB with the process's one OVERLAPPED structure and its manual-reset event.
#include <windows.h>

#include <memory>

#include "sensor_usb/usb_backend.h"

namespace tkr {

// {6C477250-0AED-44A8-95B7-992DCA6C7CB9}
extern const GUID kSensorInterfaceClass;

// Null when the event of the shared OVERLAPPED cannot be created.
std::unique_ptr<UsbBackend> MakeWinUsbBackend();

}  // namespace tkr
