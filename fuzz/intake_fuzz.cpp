// Fuzz target: any sequence of window messages a hostile program could send the plug-in's
// window (WM_COPYDATA with any code, size, sender and bytes; registered messages with any
// parameters; work signals), and any bytes as a received settings block. Each payload lives in
// a buffer of exactly its size, so the sanitizers see any read past what was sent.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "plugin/protocol/clsPlugin.h"
#include "plugin/protocol/settings_block.h"
#include "tests/protocol/fake_port.h"

namespace {

constexpr qx::WindowHandle kPlugin = 0x100;
constexpr qx::WindowHandle kHost = 0x200;
constexpr qx::WindowHandle kOther = 0x300;
constexpr std::uint32_t kRegistered = 0xC123;

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return pos_ >= size_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint32_t Word() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(Byte()) << (8 * i);
    return v;
  }
  std::vector<std::uint8_t> Bytes(std::size_t n) {
    n = std::min(n, size_ - std::min(pos_, size_));
    std::vector<std::uint8_t> out(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

std::uintptr_t Window(Reader& in) {
  switch (in.Byte() % 4) {
    case 0: return kHost;
    case 1: return kPlugin;
    case 2: return kOther;
    default: return in.Word();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The settings-block reader on its own, with the whole input as the block.
  {
    std::vector<std::uint8_t> block(data, data + size);
    (void)qx::ReadSettingsText(block.empty() ? nullptr : block.data(), block.size());
  }

  qx::testing::FakePort port;
  qx::clsPlugin plugin(port, "fuzz", kRegistered);
  plugin.Hook(kPlugin, true);
  Reader in(data, size);
  auto deliverSignal = [&] {
    if (port.PendingSignals == 0) return;
    --port.PendingSignals;
    plugin.WindowProc(kPlugin, kRegistered, kPlugin, -1, nullptr);
  };
  while (!in.Done()) {
    switch (in.Byte() % 6) {
      case 0: {  // WM_COPYDATA from anyone
        const std::uintptr_t sender = Window(in);
        const std::int32_t code = static_cast<std::int8_t>(in.Byte());
        const std::size_t length = in.Byte() | (static_cast<std::size_t>(in.Byte()) << 8);
        std::vector<std::uint8_t> payload = in.Bytes(length);
        const bool nullData = (in.Byte() & 7) == 0;
        qx::CopyDataView cd{code, static_cast<std::uint32_t>(payload.size()),
                            nullData || payload.empty() ? nullptr : payload.data()};
        if (nullData) cd.CbData = in.Byte();  // a size that lies about a missing buffer
        plugin.WindowProc(kPlugin, qx::kWmCopyData, sender, 0, &cd);
        break;
      }
      case 1: deliverSignal(); break;
      case 2:  // the registered message with any parameters
        plugin.WindowProc(kPlugin, kRegistered, Window(in), static_cast<std::int32_t>(in.Word()), nullptr);
        break;
      case 3: {  // a proper handshake, so later commands reach the handlers
        const std::uint32_t host = kHost;
        qx::CopyDataView cd{qx::cmd::InitializePlugin, 4, &host};
        plugin.WindowProc(kPlugin, qx::kWmCopyData, kHost, 0, &cd);
        break;
      }
      case 4:  // a command from the host with a 4-byte payload
      {
        const std::uint32_t value = in.Byte() & 1 ? kHost : in.Word();
        qx::CopyDataView cd{static_cast<std::int8_t>(in.Byte()) % 33, 4, &value};
        plugin.WindowProc(kPlugin, qx::kWmCopyData, kHost, 0, &cd);
        break;
      }
      default: plugin.WindowProc(kPlugin, in.Word(), in.Word(), static_cast<std::int32_t>(in.Word()), nullptr); break;
    }
  }
  while (port.PendingSignals > 0) deliverSignal();
  return 0;
}
