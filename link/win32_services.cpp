/*
 * Windows implementations of the clock, notifier, launcher, machine data and host-info source used
 * by Appl. Each wraps a few API calls and turns failure into an empty value, false, or an error
 * text made of the number, a line break and a description. ConnHostInfo creates Conn by its class
 * identifier and calls GetHostInfoEx by name. It separates a provider that is not installed or
 * cannot load (ProviderMissing) from one that fails (Failed).
 */
#include "link/win32_services.h"

#include <windows.h>
#include <oleauto.h>

#include <vector>

#include "common/registry/win32_registry.h"
#include "QXConn.h"
#include "common/com/bstr_text.h"
#include "common/win/com_handles.h"

namespace qx::link {

using win::ComPtr;
using win::UniqueVariant;

// GetTickCount64 counts milliseconds since system start and does not wrap the way the 32-bit count
// does.
std::uint64_t SystemClock::NowMs() { return GetTickCount64(); }

// With no handles, only the message queue can end the 1 ms wait early; MWMO_INPUTAVAILABLE also
// counts input that was already queued before the call.
void SystemClock::Pause() { MsgWaitForMultipleObjectsEx(0, nullptr, 1, QS_ALLINPUT, MWMO_INPUTAVAILABLE); }

void MessageBoxNotifier::Inform(const std::string& text) {
  MessageBoxA(nullptr, text.c_str(), "QXLink", MB_OK | MB_ICONINFORMATION);
}

bool ProcessLauncher::Launch(const std::string& commandLine, std::string& error) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  // The host starts minimized and does not take the focus.
  si.wShowWindow = SW_SHOWMINNOACTIVE;
  PROCESS_INFORMATION pi{};
  // CreateProcessA may write into its command line, so a writable, terminated copy is passed.
  std::vector<char> line(commandLine.begin(), commandLine.end());
  line.push_back(0);
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    error = std::to_string(GetLastError()) + " the program could not be started";
    return false;
  }
  // Both handles are closed at once and the process is not waited on; success also needs a nonzero
  // process id.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return pi.dwProcessId != 0;
}

std::string Win32MachineInfo::ComputerName() {
  char name[200] = {};
  DWORD size = sizeof name;
  // On success size holds the characters written, without the terminator.
  if (!GetComputerNameA(name, &size)) return {};
  return std::string(name, size);
}

std::string Win32MachineInfo::Environment(const std::string& name) {
  char buffer[32768];
  DWORD n = GetEnvironmentVariableA(name.c_str(), buffer, sizeof buffer);
  // 0 means the variable is unset or empty, and a value of at least the buffer size means it did
  // not fit; both give empty text.
  return n == 0 || n >= sizeof buffer ? std::string() : std::string(buffer, n);
}

std::string Win32MachineInfo::MachineSetting(const std::string& hostKey, const std::string& section,
                                             const std::string& key) {
  registry::SettingsRegistry settings(registry::SystemRegistry(), registry::kLinkReader, hostKey);
  return settings.ReadRegistrySetting(section, key, false);
}

namespace {

std::string Text(const VARIANT& v) {
  UniqueVariant copy;
  // Converts into a fresh variant; a value that cannot become text gives empty text rather than an
  // error.
  if (FAILED(VariantChangeType(copy.Get(), const_cast<VARIANT*>(&v), 0, VT_BSTR))) return {};
  return com::BstrToAnsi(V_BSTR(copy.Get()));
}

std::int32_t Number(const VARIANT& v) {
  UniqueVariant copy;
  // A value that cannot become a 32-bit number gives 0.
  if (FAILED(VariantChangeType(copy.Get(), const_cast<VARIANT*>(&v), 0, VT_I4))) return 0;
  return V_I4(copy.Get());
}

}  // namespace

HostInfoSource::Result ConnHostInfo::Get(HostInfo& info, std::string& error) {
  ComPtr<IDispatch> conn;
  HRESULT hr = CoCreateInstance(CLSID_Conn, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, conn.PutVoid());
  // These results mean the class is not registered, its library is missing or broken, or it offers
  // no IDispatch, so the provider counts as absent rather than failed.
  if (hr == REGDB_E_CLASSNOTREG || hr == CO_E_DLLNOTFOUND || hr == CO_E_ERRORINDLL || hr == E_NOINTERFACE ||
      hr == CLASS_E_CLASSNOTAVAILABLE) {
    return Result::ProviderMissing;
  }
  if (FAILED(hr)) {
    error = std::to_string(hr) + "\r\nthe connection provider could not be created";
    return Result::Failed;
  }
  // Kept in a writable array, since GetIDsOfNames takes non-const names.
  OLECHAR name[] = L"GetHostInfoEx";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  hr = conn->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  if (FAILED(hr)) {
    error = std::to_string(hr) + "\r\nGetHostInfoEx is missing";
    return Result::Failed;
  }
  // Eight variables passed by reference, as a script would: five texts and three numbers.
  UniqueVariant values[8];
  // Slots 0 to 4 start as empty texts and 5 to 7 as 16-bit zeros, so the method sees typed
  // variables it can overwrite.
  for (int i = 0; i < 5; ++i) {
    V_VT(values[i].Get()) = VT_BSTR;
    V_BSTR(values[i].Get()) = SysAllocString(L"");
  }
  for (int i = 5; i < 8; ++i) {
    V_VT(values[i].Get()) = VT_I2;
    V_I2(values[i].Get()) = 0;
  }
  VARIANTARG args[8];
  for (int i = 0; i < 8; ++i) {
    // DISPPARAMS lists arguments last first, so values[0] goes into args[7] and values[7] into
    // args[0].
    VariantInit(&args[7 - i]);
    V_VT(&args[7 - i]) = VT_BYREF | VT_VARIANT;
    V_VARIANTREF(&args[7 - i]) = values[i].Get();
  }
  DISPPARAMS params{args, nullptr, 8, 0};
  UniqueVariant result;
  win::UniqueExcepInfo ex;
  hr = conn->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.Get(), ex.Put(), nullptr);
  if (SUCCEEDED(hr)) {
    // Slots 2 and 3 are passed but their results are not read.
    info.Company = Text(*values[0].Get());
    info.AppName = Text(*values[1].Get());
    info.Executable = Text(*values[4].Get());
    info.Major = Number(*values[5].Get());
    info.Minor = Number(*values[6].Get());
    info.Revision = Number(*values[7].Get());
  } else {
    // EXCEPINFO may carry no description; the error text is then the HRESULT and a line break.
    const BSTR description = ex.Get()->bstrDescription;
    error = std::to_string(hr) + "\r\n" + (description ? com::BstrToAnsi(description) : "");
  }
  return SUCCEEDED(hr) ? Result::Ok : Result::Failed;
}

}  // namespace qx::link
