// Plays the system's device-change broadcasts for the notifier's tests: sends one
// WM_DEVICECHANGE from this process to a window of another, the way the system delivers it.
//   device_sender.exe WINDOW EVENT RECORD
// WINDOW is the window handle in decimal, EVENT the wParam (decimal or 0x hex), RECORD one of
// the records below. The exit code is the window's answer, or kSendFailed when the message
// could not be delivered.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kSendFailed = 0xEEEE0001;
constexpr DWORD kBadArguments = 0xEEEE0002;

void Put32(std::vector<std::uint8_t>& r, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) r[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// An interface record of `size` bytes (0: exactly what the name needs) with `name` from byte 28.
std::vector<std::uint8_t> Interface(const std::string& name, std::size_t size = 0, bool terminate = true) {
  const std::size_t need = 28 + name.size() + (terminate ? 1 : 0);
  std::vector<std::uint8_t> r(size ? size : need, 0);
  Put32(r, 0, static_cast<std::uint32_t>(r.size()));
  Put32(r, 4, 5);
  std::memcpy(r.data() + 28, name.data(), name.size() < r.size() - 28 ? name.size() : r.size() - 28);
  return r;
}

std::vector<std::uint8_t> WideInterface(const std::string& name) {
  std::vector<std::uint8_t> r(28 + 2 * (name.size() + 1), 0);
  Put32(r, 0, static_cast<std::uint32_t>(r.size()));
  Put32(r, 4, 5);
  for (std::size_t i = 0; i < name.size(); ++i) r[28 + 2 * i] = static_cast<std::uint8_t>(name[i]);
  return r;
}

std::vector<std::uint8_t> Volume(std::uint32_t unitMask, std::uint16_t flags) {
  std::vector<std::uint8_t> r(20, 0);
  Put32(r, 0, 20);
  Put32(r, 4, 2);
  Put32(r, 12, unitMask);
  r[16] = static_cast<std::uint8_t>(flags);
  r[17] = static_cast<std::uint8_t>(flags >> 8);
  return r;
}

std::vector<std::uint8_t> Handle(std::uint32_t notification) {
  std::vector<std::uint8_t> r(40, 0);
  Put32(r, 0, 40);
  Put32(r, 4, 6);
  Put32(r, 16, notification);
  return r;
}

const char kSensorName[] = "\\\\?\\USB#VID_5158&PID_4400#4001#{6C477250-0AED-44A8-95B7-992DCA6C7CB9}";
const char kDiskName[] = "\\\\?\\USBSTOR#Disk&Ven_Stick&Prod_8GB#0001#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return static_cast<int>(kBadArguments);
  HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoul(argv[1], nullptr, 10)));
  const WPARAM event = std::strtoul(argv[2], nullptr, 0);
  const std::string record = argv[3];
  std::vector<std::uint8_t> r;
  bool none = false;
  if (record == "sensor") {
    r = Interface(kSensorName);
  } else if (record == "sensor-wide") {
    r = WideInterface(kSensorName);
  } else if (record == "disk") {
    r = Interface(kDiskName);
  } else if (record == "volume-e") {
    r = Volume(1u << 4 | 1u << 6, 0);  // E: and G:; the lowest counts
  } else if (record == "volume-c") {
    r = Volume(1u << 2, 1);  // flags: media
  } else if (record.rfind("handle-", 0) == 0) {
    r = Handle(static_cast<std::uint32_t>(std::strtoul(record.c_str() + 7, nullptr, 0)));
  } else if (record == "none") {
    none = true;
  } else if (record == "short-header") {  // claims 8 bytes: smaller than a header
    r = Interface(kSensorName);
    Put32(r, 0, 8);
  } else if (record == "cut-name") {  // the sensor name cut by the size, no terminator within it
    r = Interface(kSensorName, 28 + 20, false);
  } else if (record == "unterminated") {  // 1500 name bytes, none of them zero
    r = Interface(std::string(1500, 'x') + "{6c477250-0aed-44a8-95b7-992dca6c7cb9}", 28 + 1500 + 38, false);
  } else if (record == "volume-short") {  // a volume record whose size ends before the unit mask
    r = Volume(1u << 4, 0);
    Put32(r, 0, 12);
  } else {
    return static_cast<int>(kBadArguments);
  }
  DWORD_PTR answer = 0;
  const LPARAM lParam = none ? 0 : reinterpret_cast<LPARAM>(r.data());
  if (!SendMessageTimeoutA(window, WM_DEVICECHANGE, event, lParam, SMTO_NORMAL, 60000, &answer))
    return static_cast<int>(kSendFailed);
  return static_cast<int>(answer);
}
