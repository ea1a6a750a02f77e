// The DLL's entry point and its exports, each a thin call into the process's Library.
#include <windows.h>

#include "sensor_usb/tkrusb.h"
#include "sensor_usb/tkrusb_process.h"

namespace tkr {
namespace {
// These are set only by Load once both objects exist. ProcessBackend and ProcessLibrary
// dereference them without checks, so those two are usable only between a successful attach and
// the detach.
UsbBackend* g_backend = nullptr;
Library* g_library = nullptr;

bool Load() {
  // The backend stays owned by the unique_ptr until the Library exists, so if the Library cannot
  // be allocated the backend is freed on return.
  std::unique_ptr<UsbBackend> backend = CreateProcessBackend();
  if (!backend) return false;
  g_library = new (std::nothrow) Library(*backend);
  if (!g_library) return false;
  // The backend is released only after success, so g_backend stays null whenever Load returns
  // false.
  g_backend = backend.release();
  return true;
}

void Unload(bool processEnding) {
  // When the process ends the system takes everything back, and the drivers may be gone:
  // only an unload by FreeLibrary closes the devices.
  if (processEnding) return;
  // The Library is deleted first because it was built on a reference to the backend, which must
  // outlive it.
  delete g_library;  // closes every open slot
  delete g_backend;
  g_library = nullptr;
  g_backend = nullptr;
}
}  // namespace

UsbBackend& ProcessBackend() { return *g_backend; }
Library& ProcessLibrary() { return *g_library; }

}  // namespace tkr

using tkr::ProcessLibrary;

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  // Returning FALSE from the attach makes the system fail the loading of the DLL, so no export can
  // run without a Library.
  if (reason == DLL_PROCESS_ATTACH) return tkr::Load() ? TRUE : FALSE;
  // A non-null reserved argument on detach means the process is ending, rather than FreeLibrary
  // unloading the DLL.
  if (reason == DLL_PROCESS_DETACH) tkr::Unload(reserved != nullptr);
  // Thread attach and detach notifications need no work.
  return TRUE;
}

extern "C" {
// Each export forwards its arguments unchanged to the process's Library and returns its result.
int32_t TKRAPI USB_OpenDevice(int32_t product) { return ProcessLibrary().OpenDevice(product); }
int32_t TKRAPI USB_OpenTargetDevice(int32_t product, int32_t sensorId) {
  return ProcessLibrary().OpenTargetDevice(product, sensorId);
}
int32_t TKRAPI USB_OpenPipe(int32_t slot) { return ProcessLibrary().OpenPipe(slot); }
void TKRAPI USB_CloseDevice(int32_t slot) { ProcessLibrary().CloseDevice(slot); }
int32_t TKRAPI USB_SuspendDevice(int32_t slot, int32_t delayMs) {
  return ProcessLibrary().SuspendDevice(slot, delayMs);
}
int32_t TKRAPI USB_ResumeDevice(int32_t slot) { return ProcessLibrary().ResumeDevice(slot); }

int32_t TKRAPI TKR_GetSensorInformation(int32_t slot, const tkr::SensorParams* params, tkr::SensorInfo* info) {
  return ProcessLibrary().GetSensorInformation(slot, params, info);
}
int32_t TKRAPI TKR_GetXrayImage(int32_t slot, uint8_t* buffer, uint32_t* count, const tkr::ImageRequest* request) {
  return ProcessLibrary().GetXrayImage(slot, buffer, count, request);
}
int32_t TKRAPI TKR_GetXrayCorrectionImage(int32_t slot, uint8_t* buffer, uint32_t* count,
                                          const tkr::ImageRequest* request) {
  return ProcessLibrary().GetXrayCorrectionImage(slot, buffer, count, request);
}
int32_t TKRAPI TKR_ForceTrigAndGetDummy(int32_t slot, uint8_t* buffer, uint32_t* count,
                                        const tkr::ImageRequest* request) {
  return ProcessLibrary().ForceTrigAndGetDummy(slot, buffer, count, request);
}
int32_t TKRAPI TKR_GetTrigPdData(int32_t slot, double duration, uint16_t* samples, uint32_t* count,
                                 const tkr::SensorParams* params) {
  return ProcessLibrary().GetTrigPdData(slot, duration, samples, count, params);
}
int32_t TKRAPI TKR_StopTrigPdData(int32_t slot, uint8_t* buffer, uint32_t* count, const tkr::SensorParams* params) {
  return ProcessLibrary().StopTrigPdData(slot, buffer, count, params);
}
int32_t TKRAPI TKR_WriteEEPROM(int32_t slot, const tkr::SensorParams* params, tkr::SensorInfo* info) {
  return ProcessLibrary().WriteEEPROM(slot, params, info);
}
int32_t TKRAPI TKR_WriteSerialNo(int32_t slot, const tkr::SerialParams* params, tkr::SensorInfo* info) {
  return ProcessLibrary().WriteSerialNo(slot, params, info);
}
int32_t TKRAPI TKR_AbortBulkPipe(int32_t slot) { return ProcessLibrary().AbortBulkPipe(slot); }
}
