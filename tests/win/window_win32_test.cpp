// The window base: the HWND is linked to its object for every message, unlinked at
// WM_NCDESTROY, and the final hook runs only when no handler of the object is running.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/win/twips.h"
#include "common/win/window.h"

namespace qx::win {
namespace {

constexpr UINT kAsk = WM_APP + 1;          // answers its object's id
constexpr UINT kCloseInside = WM_APP + 2;  // destroys the window from inside the handler

class Probe : public Window {
 public:
  explicit Probe(int id, std::vector<std::string>* log, HWND parent = nullptr) : id_(id), log_(log) {
    Create({"QxWindowProbe"}, "probe", parent == HWND_MESSAGE ? 0 : WS_OVERLAPPED, 0, {0, 0, 50, 50, parent});
  }
  ~Probe() override {
    if (log_) log_->push_back("deleted");
  }
  bool finalSeen = false;

 private:
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
    switch (msg) {
      case kAsk: return id_;
      case kCloseInside:
        DestroyWindow(Handle());
        // Still inside the handler: the object must be alive and no longer linked.
        log_->push_back(Handle() == nullptr ? "handler end, unlinked" : "handler end, still linked");
        return 1;
      case WM_DESTROY: log_->push_back("destroy"); return 0;
      default: return Window::HandleMessage(msg, wp, lp);
    }
  }
  void OnFinalMessage() override {
    finalSeen = true;
    log_->push_back("final");
  }

  int id_;
  std::vector<std::string>* log_;
};

// A window that lets go of itself in the final hook, as a self-closing message does.
class SelfDeleting : public Window {
 public:
  static HWND Open(std::vector<std::string>* log) {
    auto* w = new SelfDeleting(log);
    if (!w->Create({"QxWindowSelfDeleting"}, "", WS_OVERLAPPED, 0, {0, 0, 50, 50, nullptr})) {
      delete w;
      return nullptr;
    }
    return w->Handle();
  }
  ~SelfDeleting() override { log_->push_back("deleted"); }

 private:
  explicit SelfDeleting(std::vector<std::string>* log) : log_(log) {}
  LRESULT HandleMessage(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == kCloseInside) {
      DestroyWindow(Handle());
      log_->push_back("handler end");
      return 1;
    }
    return Window::HandleMessage(msg, wp, lp);
  }
  void OnFinalMessage() override {
    log_->push_back("final");
    delete this;
  }
  std::vector<std::string>* log_;
};

TEST(Window, MessagesReachTheirOwnObject) {
  std::vector<std::string> log;
  Probe a(11, &log), b(22, &log), hidden(33, &log, HWND_MESSAGE);
  ASSERT_TRUE(a.Handle() && b.Handle() && hidden.Handle());
  EXPECT_EQ(SendMessageA(a.Handle(), kAsk, 0, 0), 11);
  EXPECT_EQ(SendMessageA(b.Handle(), kAsk, 0, 0), 22);
  EXPECT_EQ(SendMessageA(hidden.Handle(), kAsk, 0, 0), 33);
}

TEST(Window, DestroyRunsTheHandlersThenTheFinalHookAndUnlinks) {
  std::vector<std::string> log;
  Probe p(1, &log);
  HWND h = p.Handle();
  p.Destroy();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(p.Handle(), nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"destroy", "final"}));
}

TEST(Window, FinalHookWaitsUntilTheHandlerThatDestroyedTheWindowHasReturned) {
  std::vector<std::string> log;
  Probe p(1, &log);
  EXPECT_EQ(SendMessageA(p.Handle(), kCloseInside, 0, 0), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"destroy", "handler end, unlinked", "final"}));

  // A window that deletes itself in the hook: the handler finishes on a live object.
  std::vector<std::string> selfLog;
  HWND h = SelfDeleting::Open(&selfLog);
  ASSERT_TRUE(h);
  EXPECT_EQ(SendMessageA(h, kCloseInside, 0, 0), 1);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(selfLog, (std::vector<std::string>{"handler end", "final", "deleted"}));
}

TEST(Window, DeletingTheObjectDestroysItsWindowWithoutCallingBackIntoIt) {
  std::vector<std::string> log;
  HWND h = nullptr;
  {
    Probe p(1, &log);
    h = p.Handle();
    ASSERT_TRUE(IsWindow(h));
  }
  EXPECT_FALSE(IsWindow(h));
  // Neither WM_DESTROY nor the final hook reached the half-destroyed object.
  EXPECT_EQ(log, (std::vector<std::string>{"deleted"}));
}

TEST(Twips, ConvertBothWaysAtTheScreensResolution) {
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  ReleaseDC(nullptr, dc);
  ASSERT_GT(dpi, 0);
  EXPECT_EQ(TwipsToPixels(nullptr, 1440), dpi);
  EXPECT_EQ(PixelsToTwips(nullptr, dpi), 1440);
  EXPECT_EQ(PixelsToTwips(nullptr, TwipsToPixels(nullptr, 2880)), 2880);
  EXPECT_EQ(TwipsToPixels(nullptr, 0), 0);
}

}  // namespace
}  // namespace qx::win
