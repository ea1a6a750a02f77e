#pragma once
// The library's process-wide state: one backend and one Library, made when the DLL is loaded
// and destroyed when it is unloaded.
#include <memory>

#include "sensor_usb/sensor_library.h"

namespace tkr {

// Provided by the DLL's backend choice: the WinUSB calls or the simulated sensor.
std::unique_ptr<UsbBackend> CreateProcessBackend();

UsbBackend& ProcessBackend();
Library& ProcessLibrary();

}  // namespace tkr
