#pragma once
// The exports of TKRUSB.dll for a C++ caller (the records are those of tkr_protocol.h). Every
// function uses the Windows calling convention and is exported under its plain name. Results:
// 0 success, 3 incomplete transfer, 5 invalid handle, 9 out of memory, 17 time-out, 33 invalid
// parameter, 65 dummy frame, otherwise the system error code. Slots are 0..126; opening
// returns -1 when nothing matched.
#include <stdint.h>

#include "sensor_usb/tkr_protocol.h"

#define TKRAPI __stdcall

extern "C" {
int32_t TKRAPI USB_OpenDevice(int32_t product);
int32_t TKRAPI USB_OpenTargetDevice(int32_t product, int32_t sensorId);
int32_t TKRAPI USB_OpenPipe(int32_t slot);
void TKRAPI USB_CloseDevice(int32_t slot);
int32_t TKRAPI USB_SuspendDevice(int32_t slot, int32_t delayMs);
int32_t TKRAPI USB_ResumeDevice(int32_t slot);

int32_t TKRAPI TKR_GetSensorInformation(int32_t slot, const tkr::SensorParams* params, tkr::SensorInfo* info);
int32_t TKRAPI TKR_GetXrayImage(int32_t slot, uint8_t* buffer, uint32_t* count, const tkr::ImageRequest* request);
int32_t TKRAPI TKR_GetXrayCorrectionImage(int32_t slot, uint8_t* buffer, uint32_t* count,
                                          const tkr::ImageRequest* request);
int32_t TKRAPI TKR_ForceTrigAndGetDummy(int32_t slot, uint8_t* buffer, uint32_t* count,
                                        const tkr::ImageRequest* request);
int32_t TKRAPI TKR_GetTrigPdData(int32_t slot, double duration, uint16_t* samples, uint32_t* count,
                                 const tkr::SensorParams* params);
int32_t TKRAPI TKR_StopTrigPdData(int32_t slot, uint8_t* buffer, uint32_t* count, const tkr::SensorParams* params);
int32_t TKRAPI TKR_WriteEEPROM(int32_t slot, const tkr::SensorParams* params, tkr::SensorInfo* info);
int32_t TKRAPI TKR_WriteSerialNo(int32_t slot, const tkr::SerialParams* params, tkr::SensorInfo* info);
int32_t TKRAPI TKR_AbortBulkPipe(int32_t slot);

// TKRUSBSim.dll only: control of the simulated sensors behind it. Sensors are numbered from 0
// in the order they were added; one small sensor (identifier 4001) is there when it loads.
// SIM_TriggerExposure takes a sensor number, SIM_TriggerSensorId a sensor identifier.
// SIM_AddSensor flags: 1 = an extra isochronous pipe, 2 = transfers finish at once instead of
// going pending, 4 = nine bulk-in pipes. SIM_SetFault takes the fault numbers of
// tkr::sim::Fault. SIM_OpenHandles counts files and WinUSB interfaces not yet given back,
// SIM_OpenSlots the slots in use.
int32_t TKRAPI SIM_AddSensor(int32_t vendor, int32_t product, int32_t sensorId, int32_t large, int32_t flags);
void TKRAPI SIM_Clear(void);
int32_t TKRAPI SIM_SetFault(int32_t sensor, int32_t fault);
int32_t TKRAPI SIM_TriggerExposure(int32_t sensor);
int32_t TKRAPI SIM_TriggerSensorId(int32_t sensorId);
int32_t TKRAPI SIM_OpenHandles(void);
int32_t TKRAPI SIM_OpenSlots(void);
int32_t TKRAPI SIM_SensorCount(void);
}
