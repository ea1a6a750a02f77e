#pragma once
// The events clsPlugin raises to the acquisition controller. Arguments passed by reference are
// read back after the handler returns. Every handler has an empty default.
#include <cstdint>
#include <string>

namespace qx {

class PluginEvents {
 public:
  virtual ~PluginEvents() = default;
  virtual void EnumeratePlugins(std::int32_t /*cmdNo*/) {}
  virtual void RegisterPlugin(std::int32_t /*cmdNo*/) {}
  virtual void InitializePlugin(std::int32_t /*cmdNo*/) {}
  virtual void ShutdownPlugin(std::int32_t /*cmdNo*/, std::int32_t& /*newStatusCode*/) {}
  virtual void GetInformation(std::int32_t /*cmdNo*/) {}
  virtual void GetCapabilities(std::int32_t /*cmdNo*/) {}
  virtual void GetStatus(std::int32_t /*cmdNo*/) {}
  virtual void GetSensorCount(std::int32_t /*cmdNo*/) {}
  virtual void GetsensorInformation(std::int32_t /*cmdNo*/, std::int32_t& /*SensorNo*/) {}
  virtual void ActivateSetup(std::int32_t /*cmdNo*/) {}
  virtual void GetSettings(std::int32_t /*cmdNo*/) {}
  virtual void SetSettingsAsString(std::int32_t /*cmdNo*/, const std::string& /*Settings*/) {}
  virtual void ActivateCapture(std::int32_t /*cmdNo*/, std::int32_t /*SensorNo*/, std::int32_t& /*newStatusCode*/) {}
  virtual void ImageStored(std::int32_t /*cmdNo*/, std::int32_t /*ImageID*/) {}
  virtual void StopCapture(std::int32_t /*cmdNo*/, std::int32_t& /*newStatusCode*/) {}
  virtual void HookedMessage(std::uint32_t /*uMsg*/, std::uintptr_t /*wParam*/, std::intptr_t /*lParam*/,
                             std::intptr_t& /*result*/) {}
  virtual void WmSysCommand(std::uintptr_t /*wParam*/, std::intptr_t /*lParam*/, std::intptr_t& /*result*/) {}
  virtual void StatusChange(std::int32_t /*StatCode*/, bool /*DlgActive*/, const std::string& /*InfoStr*/) {}
  virtual void TraceEvt(const std::string& /*text*/) {}
};

}  // namespace qx
