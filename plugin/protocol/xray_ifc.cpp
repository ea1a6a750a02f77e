#include "plugin/protocol/xray_ifc.h"

#include <cstring>

#include "common/text/ansi.h"
#include "plugin/protocol/names.h"
#include "plugin/protocol/settings_block.h"

namespace qx {

namespace {

template <typename Record>
std::intptr_t SendRecord(HostPort& port, WindowHandle dest, WindowHandle src, std::int32_t code, Record rec) {
  rec.cbSize = static_cast<std::int32_t>(sizeof(Record));
  return port.SendCopyData(dest, src, code, &rec, sizeof(Record));
}

std::string ResultText(std::intptr_t result) { return std::to_string(static_cast<long long>(result)); }

}  // namespace

bool XrayIfc::BroadcastRegisterPlugIn(WindowHandle plugin) {
  if (plugin == 0) throw XrayIfcError(1025, "Source Or Destination hWnd invalid");
  return port_.BroadcastRegisterPlugIn(plugin);
}

std::intptr_t XrayIfc::SendInformation(WindowHandle dest, WindowHandle src, const InformationRecord& rec) {
  return SendRecord(port_, dest, src, cmd::GetInformation, rec);
}

std::intptr_t XrayIfc::SendCapabilities(WindowHandle dest, WindowHandle src, const CapabilitiesRecord& rec) {
  return SendRecord(port_, dest, src, cmd::GetCapabilities, rec);
}

std::intptr_t XrayIfc::SendSensorCount(WindowHandle dest, WindowHandle src, const SensorCountRecord& rec) {
  return SendRecord(port_, dest, src, cmd::GetSensorCount, rec);
}

std::intptr_t XrayIfc::SendSensorInformation(WindowHandle dest, WindowHandle src, const SensorInformationRecord& rec) {
  return SendRecord(port_, dest, src, cmd::GetSensorInformation, rec);
}

std::intptr_t XrayIfc::SendSecondsLeft(WindowHandle dest, WindowHandle src, std::int32_t seconds) {
  SecondsLeftRecord rec;
  rec.SecondsLeft = seconds;
  return SendRecord(port_, dest, src, cmd::ActiveSecondsLeft, rec);
}

std::intptr_t XrayIfc::SendStatus(WindowHandle dest, WindowHandle src, const StatusRecord& rec) {
  const std::intptr_t result = SendRecord(port_, dest, src, cmd::GetStatus, rec);
  const bool changed = rec.StatusCode != lastStatus_.StatusCode || rec.DlgActive != lastStatus_.DlgActive ||
                       rec.Padding != lastStatus_.Padding;
  if (changed) {
    lastStatus_ = rec;
    port_.WriteTrace(std::string("XrayIfc:SendStatus(changed):") + StatusName(rec.StatusCode) +
                     (rec.DlgActive ? "(dlg) result=" : " result=") + ResultText(result));
  }
  return result;
}

std::intptr_t XrayIfc::ExSendStatus(WindowHandle dest, WindowHandle src, const ExStatusRecord& rec) {
  const std::intptr_t result = SendRecord(port_, dest, src, cmd::GetStatus, rec);
  const bool changed = rec.StatusCode != lastExStatus_.StatusCode || rec.DlgActive != lastExStatus_.DlgActive ||
                       std::memcmp(rec.InfoStr, lastExStatus_.InfoStr, sizeof rec.InfoStr) != 0;
  if (changed) {
    lastExStatus_ = rec;
    const std::u16string stored(rec.InfoStr, kExStatusTextUnits);
    port_.WriteTrace(std::string("XrayIfc:ExSendStatus(changed):") + StatusName(rec.StatusCode) +
                     (rec.DlgActive ? "(dlg) '" : " '") + Utf16ToAnsi(stored) + "' result=" + ResultText(result));
  }
  return result;
}

std::intptr_t XrayIfc::SendSettings(WindowHandle dest, WindowHandle src, PayloadBlock* block, std::uint32_t size,
                                    bool asString) {
  if (dest == 0 || src == 0) throw XrayIfcError(1025, "XrayIfc.SendSettings:Source Or Destination hWnd invalid");
  if (block == nullptr || block->Data() == nullptr) throw XrayIfcError(1027, "XrayIfc.SendSettings:GlobalLock failed.");
  return port_.SendCopyData(dest, src, asString ? cmd::GetSettings : cmd::SetSettings, block->Data(), size);
}

std::unique_ptr<PayloadBlock> XrayIfc::MakeSettingsBlock(const std::string& text, std::uint32_t& size) {
  size = 0;
  const std::size_t needed = SettingsBlockSize(text);
  if (needed > 0x7fffffff) return nullptr;
  auto block = port_.AllocateBlock(static_cast<std::uint32_t>(needed));
  if (!block || block->Data() == nullptr) return nullptr;
  WriteSettingsBlock(text, block->Data());
  size = static_cast<std::uint32_t>(needed);
  return block;
}

}  // namespace qx
