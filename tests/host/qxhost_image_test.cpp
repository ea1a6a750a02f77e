// qxhost taking images under Wine: this test plays the plug-in (a top-level window that
// announces itself and sends image messages) and checks every answer policy, the stored files,
// the refusal of a lying header and the printed fields.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>

#include "outside/image/capture_time.h"
#include "outside/image/tiff_codec.h"
#include "common/win/window.h"
#include "plugin/protocol/protocol_types.h"
#include "plugin/protocol/records.h"
#include "tests/e2e/plugin_fixture.h"
#include "tests/image/test_images.h"

namespace qx::testing {
namespace {

constexpr DWORD kLimitMs = 30000;  // generous: only ends a test that would hang

struct Message {
  std::int32_t Code;
  std::vector<std::uint8_t> Bytes;
  DWORD Tick;
};

// The plug-in's side: a hidden top-level window that answers the enumeration and keeps every
// WM_COPYDATA it is sent.
class FakePlugin : private win::Window {
 public:
  FakePlugin() {
    message_ = RegisterWindowMessageA(kInterfaceMessageName);
    Create({"QxFakePluginForImages"}, "fake plug-in", WS_OVERLAPPED, 0, {0, 0, 10, 10, nullptr});
  }
  ~FakePlugin() override { Destroy(); }
  HWND Window() const { return Handle(); }
  HWND Host() const { return host_; }

  // Pumps until a message with `code` arrives (it is taken); false after the limit.
  bool WaitFor(std::int32_t code, Message* out = nullptr) {
    const DWORD start = GetTickCount();
    for (;;) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      for (auto it = inbox_.begin(); it != inbox_.end(); ++it) {
        if (it->Code == code) {
          if (out) *out = *it;
          inbox_.erase(it);
          return true;
        }
      }
      if (GetTickCount() - start > kLimitMs) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
  }
  std::deque<Message>& Inbox() { return inbox_; }

  LRESULT SendToHost(std::int32_t code, const std::vector<std::uint8_t>& bytes) {
    COPYDATASTRUCT cds = {static_cast<ULONG_PTR>(code), static_cast<DWORD>(bytes.size()),
                          const_cast<std::uint8_t*>(bytes.data())};
    return SendMessageA(host_, WM_COPYDATA, reinterpret_cast<WPARAM>(Handle()), reinterpret_cast<LPARAM>(&cds));
  }

 private:
  LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == message_ && lParam == kEnumerateLParam) {
      PostMessageA(reinterpret_cast<HWND>(wParam), message_, reinterpret_cast<WPARAM>(Handle()), kRegisterLParam);
      return 0;
    }
    if (msg == WM_COPYDATA) {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      Message m{static_cast<std::int32_t>(cds->dwData), {}, GetTickCount()};
      if (cds->lpData) {
        const auto* p = static_cast<const std::uint8_t*>(cds->lpData);
        m.Bytes.assign(p, p + cds->cbData);
      }
      if (m.Code == cmd::InitializePlugin && m.Bytes.size() == 4) {
        std::uint32_t h;
        std::memcpy(&h, m.Bytes.data(), 4);
        host_ = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(h));
      }
      inbox_.push_back(std::move(m));
      return 1;
    }
    return Window::HandleMessage(msg, wParam, lParam);
  }

  UINT message_ = 0;
  HWND host_ = nullptr;
  std::deque<Message> inbox_;
};

// An ImageCapturedEx message as the hand-over builds it, carrying `tiff`.
std::vector<std::uint8_t> ImageMessage(std::int32_t id, const std::vector<std::uint8_t>& tiff) {
  ExImageCapturedRecord ex;
  ex.Base.cbSize = static_cast<std::int32_t>(sizeof ex + tiff.size());
  ex.Base.ImageID = id;
  ex.Base.Width = 4;
  ex.Base.Height = 3;
  ex.Base.WidthMm = 0.08;
  ex.Base.HeightMm = 0.06;
  ex.Base.CaptureTime = image::ToOleDate({2015, 9, 29, 7, 49, 29});
  ex.Base.SensorNo = 1;
  ex.Base.Kind = 0x8002;
  ex.Base.DataSize = static_cast<std::int32_t>(tiff.size());
  CopyAnsiField(ex.FirstText, "first");
  std::vector<std::uint8_t> bytes(sizeof ex + tiff.size());
  std::memcpy(bytes.data(), &ex, sizeof ex);
  std::copy(tiff.begin(), tiff.end(), bytes.begin() + sizeof ex);
  return bytes;
}

std::int32_t Id(const Message& m) {
  std::int32_t id = 0;
  if (m.Bytes.size() == 4) std::memcpy(&id, m.Bytes.data(), 4);
  return id;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(QxhostImages, TakesStoresAndConfirmsByPolicy) {
  const std::string folder = ProgramFolder() + "\\qxhost_images";
  for (int id = 1; id <= 8; ++id) DeleteFileA((folder + "\\image_000" + std::to_string(id) + ".tif").c_str());
  DeleteFileA((folder + "\\image_0001_2.tif").c_str());
  // An image an earlier run stored under the first name: it is kept.
  CreateDirectoryA(folder.c_str(), nullptr);
  { std::ofstream(folder + "\\image_0001.tif", std::ios::binary) << "earlier run"; }
  const std::string out = ProgramFolder() + "\\qxhost_images.out";

  FakePlugin plugin;
  // Each "cmd GetStatus" tells this test that the policy before it is in force.
  ChildProcess host("qxhost.exe",
                    "--machine --timeout 30000 --images \"" + folder +
                        "\" -e enumerate -e init "
                        "-e \"expect image id=1 answer=1 tiff=4x3x16 date=2015-09-29T07:49:29 text1=first sensor=1\" "
                        "-e \"image-ack wrong-id\" -e \"cmd GetStatus\" -e \"expect image id=2 answer=1\" "
                        "-e \"image-ack answer-0\" -e \"cmd GetStatus\" -e \"expect image id=3 answer=0\" "
                        "-e \"image-ack never\" -e \"cmd GetStatus\" -e \"expect image id=4 answer=1\" "
                        "-e \"image-ack late:1500\" -e \"cmd GetStatus\" -e \"expect image id=5 answer=1\" "
                        "-e \"image-ack now\" -e \"cmd GetStatus\" -e \"expect image id=6 answer=0\" "
                        "-e \"expect image id=7 answer=1\" -e \"expect image id=8 answer=0\" "
                        "-e \"expect status status=16\"",
                    out);
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(plugin.WaitFor(cmd::InitializePlugin)) << ReadText(out);
  ASSERT_NE(plugin.Host(), nullptr);

  std::vector<std::uint8_t> tiff;
  ASSERT_EQ(image::EncodeTiff(testing::Gradient(4, 3, 16), 16, {}, tiff), image::ImageError::Ok);
  Message m;

  // now: stored and confirmed with its ID
  EXPECT_EQ(plugin.SendToHost(cmd::ImageCapturedEx, ImageMessage(1, tiff)), 1);
  ASSERT_TRUE(plugin.WaitFor(cmd::ImageStored, &m));
  EXPECT_EQ(Id(m), 1);
  EXPECT_EQ(m.Bytes.size(), 4u);

  // wrong-id
  ASSERT_TRUE(plugin.WaitFor(cmd::GetStatus));
  EXPECT_EQ(plugin.SendToHost(cmd::ImageCapturedEx, ImageMessage(2, tiff)), 1);
  ASSERT_TRUE(plugin.WaitFor(cmd::ImageStored, &m));
  EXPECT_EQ(Id(m), 1002);

  // answer-0: not taken, not stored, not confirmed
  ASSERT_TRUE(plugin.WaitFor(cmd::GetStatus));
  EXPECT_EQ(plugin.SendToHost(cmd::ImageCapturedEx, ImageMessage(3, tiff)), 0);

  // never: taken, never confirmed
  ASSERT_TRUE(plugin.WaitFor(cmd::GetStatus));
  EXPECT_EQ(plugin.SendToHost(cmd::ImageCapturedEx, ImageMessage(4, tiff)), 1);

  // late:1500
  ASSERT_TRUE(plugin.WaitFor(cmd::GetStatus));
  const DWORD lateSent = GetTickCount();
  EXPECT_EQ(plugin.SendToHost(cmd::ImageCapturedEx, ImageMessage(5, tiff)), 1);

  // now again: a header whose data size lies is refused, the next image taken
  ASSERT_TRUE(plugin.WaitFor(cmd::GetStatus));
  auto lying = ImageMessage(6, tiff);
  std::int32_t wrongSize = static_cast<std::int32_t>(tiff.size() + 10);
  std::memcpy(&lying[308], &wrongSize, 4);
  EXPECT_EQ(plugin.SendToHost(cmd::ImageCapturedEx, lying), 0);
  EXPECT_EQ(plugin.SendToHost(cmd::ImageCapturedEx, ImageMessage(7, tiff)), 1);
  // A header that agrees with its bytes, but the bytes are no TIFF: not taken, not confirmed.
  EXPECT_EQ(plugin.SendToHost(cmd::ImageCapturedEx, ImageMessage(8, std::vector<std::uint8_t>(tiff.size(), 0x5A))), 0);

  std::vector<std::int32_t> confirmed;
  while (confirmed.size() < 2 && plugin.WaitFor(cmd::ImageStored, &m)) {
    confirmed.push_back(Id(m));
    if (Id(m) == 5) {
      EXPECT_GE(m.Tick - lateSent, 1400u);  // a late confirmation is never early
    }
  }
  std::sort(confirmed.begin(), confirmed.end());
  EXPECT_EQ(confirmed, (std::vector<std::int32_t>{5, 7}));

  // The end of the script: a status record from the plug-in.
  StatusRecord status;
  status.StatusCode = 16;
  std::vector<std::uint8_t> statusBytes(sizeof status);
  std::memcpy(statusBytes.data(), &status, sizeof status);
  EXPECT_EQ(plugin.SendToHost(cmd::GetStatus, statusBytes), 1);
  ASSERT_EQ(host.WaitForExit(kLimitMs), std::optional<DWORD>(0)) << ReadText(out);

  // Nothing else was confirmed: not 3 (answered 0), not 4 (never), not 6 and 8 (refused).
  for (const auto& left : plugin.Inbox()) EXPECT_NE(left.Code, cmd::ImageStored) << Id(left);

  EXPECT_EQ(ReadText(folder + "\\image_0001.tif"), "earlier run");
  for (int id : {1, 2, 4, 5, 7}) {
    const std::string path = folder + "\\image_000" + std::to_string(id) + (id == 1 ? "_2" : "") + ".tif";
    ASSERT_TRUE(Exists(path)) << path;
    const std::string stored = ReadText(path);
    EXPECT_EQ(stored, std::string(tiff.begin(), tiff.end())) << path;
  }
  EXPECT_FALSE(Exists(folder + "\\image_0003.tif"));
  EXPECT_FALSE(Exists(folder + "\\image_0006.tif"));
  EXPECT_FALSE(Exists(folder + "\\image_0008.tif"));

  const std::string text = ReadText(out);
  for (const char* piece :
       {"SENT code=22 size=4 result=1", "id=6", "refused=\"data size", "refused=\"TIFF does not decode: NotTiff\"",
        "text1=\"first\"", "date=\"2015-09-29T07:49:29\"", "width_mm=0.08", "stored=\""})
    EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
}

}  // namespace
}  // namespace qx::testing
