// The window base: the HWND is linked to its object for every message, unlinked at
// WM_NCDESTROY, and the final hook runs only when no handler of the object is running.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/win/dialog_parts.h"
#include "common/win/dpi.h"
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

// A window with a layout: counts the dpi changes it was told of.
class DpiProbe : public Window {
 public:
  DpiProbe() { Create({"QxWindowDpiProbe"}, "dpi", WS_POPUP | WS_CAPTION, 0, {40, 50, 200, 100, nullptr}); }
  int Changes = 0;
  int ScaleOf(int pixels) const { return Scale(pixels); }
  int DpiSeen() const { return Dpi(); }

 private:
  void OnDpiChanged() override { ++Changes; }
};

RECT WindowRectOf(HWND w) {
  RECT r = {};
  GetWindowRect(w, &r);
  return r;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(WindowDpi, ScaleFollowsTheWindowsDpi) {
  DpiProbe p;
  ASSERT_TRUE(IsWindow(p.Handle()));
  const int dpi = p.DpiSeen();
  EXPECT_EQ(dpi, DpiOf(p.Handle()));
  EXPECT_EQ(p.ScaleOf(88), MulDiv(88, dpi, 96));
  EXPECT_EQ(p.ScaleOf(0), 0);
  EXPECT_EQ(Scale(p.Handle(), 26), MulDiv(26, dpi, 96));
}

TEST(WindowDpi, ADpiChangeTakesTheSuggestedRectangleAndLaysOutAgain) {
  DpiProbe p;
  RECT suggested = {120, 130, 420, 280};
  SendMessageA(p.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_TRUE(SameRect(WindowRectOf(p.Handle()), suggested));
  EXPECT_EQ(p.Changes, 1);
}

// Anyone can send WM_DPICHANGED: a rectangle that is not one leaves the window where it is (and
// nothing reads past it); the layout still follows the window's own dpi.
TEST(WindowDpi, ASuggestedRectangleThatIsNotOneIsNotTaken) {
  void* page = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  ASSERT_NE(page, nullptr);
  // The last bytes of a readable page: the rectangle would run past its end.
  auto* edge = reinterpret_cast<char*>(page) + 4096 - 8;
  void* gone = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  ASSERT_NE(gone, nullptr);
  VirtualFree(gone, 0, MEM_RELEASE);
  void* locked = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_NOACCESS);
  ASSERT_NE(locked, nullptr);
  RECT inverted = {300, 300, 100, 100};
  RECT empty = {300, 300, 300, 400};
  RECT huge = {0, 0, 0x7fffffff, 0x7fffffff};

  struct Case {
    const char* Name;
    LPARAM Suggested;
  };
  const Case cases[] = {
      {"null", 0},
      {"a small number", 0x10},
      {"released memory", reinterpret_cast<LPARAM>(gone)},
      {"memory without access", reinterpret_cast<LPARAM>(locked)},
      {"past the end of a page", reinterpret_cast<LPARAM>(edge)},
      {"inverted", reinterpret_cast<LPARAM>(&inverted)},
      {"empty", reinterpret_cast<LPARAM>(&empty)},
      {"beyond any screen", reinterpret_cast<LPARAM>(&huge)},
  };
  DpiProbe p;
  const RECT before = WindowRectOf(p.Handle());
  int changes = 0;
  for (const Case& c : cases) {
    SendMessageA(p.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), c.Suggested);
    EXPECT_TRUE(SameRect(WindowRectOf(p.Handle()), before)) << c.Name;
    EXPECT_EQ(p.Changes, ++changes) << c.Name;
  }
  VirtualFree(locked, 0, MEM_RELEASE);
  VirtualFree(page, 0, MEM_RELEASE);
}

// A dialog sized to one label, 200 x 80 pixels at 96 dpi.
class LabelDialog : public FittedDialog {
 public:
  LabelDialog() {
    Create({"QxFittedProbe"}, "fitted", WS_POPUP | WS_CAPTION, 0, {0, 0, 50, 50, nullptr});
    label_ = AddChild(Handle(), "STATIC", "Label", 0, 100);
    Fit(DialogPlace::Centred);
  }
  HWND Label() const { return label_; }

 private:
  SIZE Layout() override {
    Place(label_, Scale(10), Scale(10), Scale(180), Scale(20));
    return {Scale(200), Scale(80)};
  }
  HWND label_ = nullptr;
};

SIZE ClientOf(HWND w) {
  RECT r = {};
  GetClientRect(w, &r);
  return {r.right, r.bottom};
}

int FontHeight(HFONT font) {
  LOGFONTW f = {};
  return GetObjectW(font, sizeof f, &f) == sizeof f ? f.lfHeight : 0;
}

TEST(WindowDpi, AFittedDialogIsSizedToItsLayoutInTheDialogFontOfItsDpi) {
  LabelDialog d;
  ASSERT_TRUE(IsWindow(d.Handle()));
  const int dpi = DpiOf(d.Handle());
  EXPECT_EQ(ClientOf(d.Handle()).cx, MulDiv(200, dpi, 96));
  EXPECT_EQ(ClientOf(d.Handle()).cy, MulDiv(80, dpi, 96));
  const auto font = reinterpret_cast<HFONT>(SendMessageA(d.Label(), WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  const UniqueFont expected = MessageFontFor(dpi);
  EXPECT_EQ(FontHeight(font), FontHeight(expected.Get()));

  // After a dpi change the dialog stands where the system suggests, at the size its layout
  // needs (the suggestion is larger), and its label has a font that is alive.
  RECT suggested = {70, 80, 70 + 600, 80 + 400};
  SendMessageA(d.Handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT at = {};
  GetWindowRect(d.Handle(), &at);
  EXPECT_EQ(at.left, 70);
  EXPECT_EQ(at.top, 80);
  EXPECT_EQ(ClientOf(d.Handle()).cx, MulDiv(200, dpi, 96));
  EXPECT_EQ(ClientOf(d.Handle()).cy, MulDiv(80, dpi, 96));
  const auto after = reinterpret_cast<HFONT>(SendMessageA(d.Label(), WM_GETFONT, 0, 0));
  EXPECT_EQ(FontHeight(after), FontHeight(expected.Get()));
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
