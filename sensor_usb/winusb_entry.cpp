// TKRUSB.dll talks to the system's SetupAPI and WinUSB.
#include "sensor_usb/tkrusb_process.h"
#include "sensor_usb/winusb_backend.h"

std::unique_ptr<tkr::UsbBackend> tkr::CreateProcessBackend() { return MakeWinUsbBackend(); }
