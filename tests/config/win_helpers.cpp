/*
 * Gives the Windows tests of the configuration dialogs a set of Win32 helpers: the test
 * executable's folder, an emptied temporary folder, reading files, waiting for a condition while
 * this thread's messages are dispatched, polling for a visible top-level window, and reading the
 * texts of a window and its descendants. Screenshots get a dpi-aware name from ScreenshotName.
 * KeepScreenshotOfArea then copies that screen area into a memory bitmap and writes it as a PNG
 * through WIC, or as an uncompressed 24-bit BMP when WritePng fails. Waits default to kWaitMs, and
 * no state is kept between calls.
 */
#include "tests/config/win_helpers.h"

#include <wincodec.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/win/dpi.h"

namespace qx::config::testing {

std::string ExeFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string p = path;
  // Cuts the module path at its last backslash, so "C:\b\t.exe" gives "C:\b".
  return p.substr(0, p.find_last_of('\\'));
}

std::string FreshTempFolder(const std::string& name) {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string folder = std::string(temp) + name;
  std::string command = "cmd /c rmdir /s /q \"" + folder + "\" 2>nul";
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // The hidden cmd process runs only when the folder exists, and rmdir /s /q removes it with all
  // it holds. The wait for it is capped at kWaitMs, and CreateDirectoryA below then makes the
  // folder again, empty.
  if (GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES &&
      CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    WaitForSingleObject(pi.hProcess, kWaitMs);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
  }
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// done is checked before each round, so a condition that is already true returns at once without
// pumping. Unsigned tick subtraction stays correct across the counter's wrap.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start > timeoutMs) return false;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    // Sleeps up to 20 ms but wakes as soon as input or messages arrive for this thread, so the
    // loop neither spins nor lags.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  return true;
}

HWND WaitForWindow(const char* cls, const std::string& title, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    // A window is shown only once its controls are built: reading it earlier races its creation.
    HWND w = FindWindowA(cls, title.empty() ? nullptr : title.c_str());
    if (w && IsWindowVisible(w)) return w;
    if (GetTickCount() - start > timeoutMs) return nullptr;
    // Only polls: messages for this thread's own windows are not dispatched meanwhile.
    SleepEx(20, FALSE);
  }
}

std::string WindowText(HWND w) {
  char text[4096] = {};
  // A text of 4096 characters or more comes back cut to 4095.
  SendMessageA(w, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

namespace {

// Callback for EnumChildWindows: p is the vector handed in by ChildTexts. Returning TRUE keeps the
// enumeration going, and EnumChildWindows reaches grandchildren too, so nested controls are listed
// as well.
BOOL CALLBACK CollectChild(HWND child, LPARAM p) {
  char cls[64] = {};
  GetClassNameA(child, cls, sizeof cls);
  reinterpret_cast<std::vector<ChildText>*>(p)->push_back({cls, WindowText(child), child});
  return TRUE;
}

}  // namespace

std::vector<ChildText> ChildTexts(HWND parent) {
  std::vector<ChildText> out;
  EnumChildWindows(parent, &CollectChild, reinterpret_cast<LPARAM>(&out));
  return out;
}

namespace {

// Writes `bitmap` as a PNG file through the Windows Imaging Component; false when it could not.
bool WritePng(HBITMAP bitmap, const std::string& path) {
  // S_FALSE, when COM was already set up on this thread, still counts as success and is balanced
  // by CoUninitialize at the end. A failure, such as a different apartment model, skips the
  // uninitialize.
  const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool written = false;
  IWICImagingFactory* factory = nullptr;
  IWICBitmap* source = nullptr;
  IWICStream* stream = nullptr;
  IWICBitmapEncoder* encoder = nullptr;
  IWICBitmapFrameEncode* frame = nullptr;
  const std::wstring wide(path.begin(), path.end());
  // The && chain stops at the first failed step; whatever was created before it is released below
  // in reverse order.
  if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                 reinterpret_cast<void**>(&factory))) &&
      SUCCEEDED(factory->CreateBitmapFromHBITMAP(bitmap, nullptr, WICBitmapIgnoreAlpha, &source)) &&
      SUCCEEDED(factory->CreateStream(&stream)) &&
      SUCCEEDED(stream->InitializeFromFilename(wide.c_str(), GENERIC_WRITE)) &&
      SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
      SUCCEEDED(encoder->Initialize(stream, WICBitmapEncoderNoCache)) &&
      SUCCEEDED(encoder->CreateNewFrame(&frame, nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
      SUCCEEDED(frame->WriteSource(source, nullptr)) && SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit()))
    written = true;
  if (frame) frame->Release();
  if (encoder) encoder->Release();
  if (stream) stream->Release();
  if (source) source->Release();
  if (factory) factory->Release();
  if (SUCCEEDED(init)) CoUninitialize();
  return written;
}

}  // namespace

std::string ScreenshotName(HWND window, const std::string& name) {
  const int dpi = win::DpiOf(window);
  // At 144 dpi "setup" becomes "setup_144dpi"; at the default dpi the name is left as it is.
  return dpi == win::kDefaultDpi ? name : name + "_" + std::to_string(dpi) + "dpi";
}

int ExpectedDpi() {
  char value[16] = {};
  const DWORD n = GetEnvironmentVariableA("QX_EXPECT_DPI", value, sizeof value);
  // GetEnvironmentVariableA returns 0 for a missing variable and the needed size, 16 or more here,
  // when the value does not fit, so both cases give 0.
  return n > 0 && n < sizeof value ? std::atoi(value) : 0;
}

bool KeepScreenshot(HWND window, const std::string& name) {
  RECT r;
  if (!GetWindowRect(window, &r)) return false;
  // Paints the window and its children now, so the copy shows their current state rather than a
  // pending repaint.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
  return KeepScreenshotOfArea(r, ScreenshotName(window, name));
}

bool KeepScreenshotOfArea(const RECT& r, const std::string& name) {
  const int w = r.right - r.left;
  const int h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ old = SelectObject(mem, bmp);
  // Copies what the screen shows in that rectangle, including anything lying over the window.
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // The bitmap is selected out of the memory DC again before WritePng or GetDIBits use it.
  SelectObject(mem, old);
  // The folder sits beside the executable's folder; CreateDirectoryA simply fails when it already
  // exists.
  const std::string folder = ExeFolder() + "\\..\\test-artifacts";
  CreateDirectoryA(folder.c_str(), nullptr);
  if (WritePng(bmp, folder + "\\" + name + ".png")) {
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return true;
  }

  BITMAPINFOHEADER bi = {};
  bi.biSize = sizeof bi;
  bi.biWidth = w;
  // A positive height gives bottom-up rows, the usual layout of BMP files.
  bi.biHeight = h;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  bi.biCompression = BI_RGB;
  // DIB rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes, rounded up to 16.
  const DWORD stride = ((w * 3 + 3) / 4) * 4;
  std::string pixels(stride * h, '\0');
  GetDIBits(mem, bmp, 0, h, &pixels[0], reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
  DeleteObject(bmp);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);

  BITMAPFILEHEADER bf = {};
  bf.bfType = 0x4D42;
  // The pixels follow right after the two headers; 24-bit pixels need no color table.
  bf.bfOffBits = sizeof bf + sizeof bi;
  bf.bfSize = bf.bfOffBits + static_cast<DWORD>(pixels.size());
  std::ofstream out(folder + "\\" + name + ".bmp", std::ios::binary);
  out.write(reinterpret_cast<const char*>(&bf), sizeof bf);
  out.write(reinterpret_cast<const char*>(&bi), sizeof bi);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  return out.good();
}

}  // namespace qx::config::testing
