/*
 * Starts a console program inside a job set to kill it when the job handle closes. Its standard
 * input is an anonymous pipe, and its output and error share one overlapped named pipe. ReadSome
 * keeps at most one overlapped read into chunk_ outstanding across calls. WaitFor searches output_
 * from mark_ and calls ReadSome until the text shows up. WaitForExit drains what is left. The
 * destructor ends the process and then waits out any outstanding read, because that read writes
 * into read_ and chunk_.
 */
#include "tests/twain/sample_app/console_app.h"

namespace qx::twain_test {

ConsoleApp::ConsoleApp(const std::string& exePath, const std::string& workFolder)
    : job_(CreateJobObjectA(nullptr, nullptr)), readDone_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  if (job_) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job_.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
  }
  if (!readDone_) return;
  // Standard output through a named pipe, so that our end can wait for it with a limit.
  const std::string name = "\\\\.\\pipe\\qx-console-" + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(reinterpret_cast<std::uintptr_t>(this));
  outputPipe_.Reset(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
  if (!outputPipe_) return;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  // The client end is opened inheritable so the child can receive it as its output and error.
  win::UniqueHandle childOutput(
      CreateFileA(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  win::UniqueHandle childInput;
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!childOutput || !CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return;
  childInput.Reset(readEnd);
  input_.Reset(writeEnd);
  // Our write end must not be inherited: if the child held a copy, closing input_ would never give
  // it end of input.
  SetHandleInformation(input_.Get(), HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = childInput.Get();
  si.hStdOutput = childOutput.Get();
  si.hStdError = childOutput.Get();
  std::string commandLine = "\"" + exePath + "\"";
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, workFolder.c_str(), &si, &pi))
    return;
  CloseHandle(pi.hThread);
  process_.Reset(pi.hProcess);
  processId_ = pi.dwProcessId;
  // The process runs before it joins the job, and with no job it runs unguarded.
  if (job_) AssignProcessToJobObject(job_.Get(), pi.hProcess);
}

ConsoleApp::~ConsoleApp() {
  if (process_ && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.Get(), 99);
    WaitForSingleObject(process_.Get(), 10000);
  }
  // The read under way writes into this object: it ends before the object goes.
  if (reading_) {
    CancelIo(outputPipe_.Get());
    DWORD n = 0;
    GetOverlappedResult(outputPipe_.Get(), &read_, &n, TRUE);
  }
}

bool ConsoleApp::Send(const std::string& line) {
  const std::string text = line + "\r\n";
  DWORD written = 0;
  // A partial write counts as failure, and so does a missing input pipe.
  return input_ && WriteFile(input_.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

bool ConsoleApp::ReadSome(DWORD timeoutMs) {
  if (closed_ || !outputPipe_) return false;
  DWORD n = 0;
  if (!reading_) {
    ResetEvent(readDone_.Get());
    read_ = {};
    read_.hEvent = readDone_.Get();
    // A read that completes at once is taken straight away, with no wait on the event.
    if (ReadFile(outputPipe_.Get(), chunk_, sizeof chunk_, &n, &read_)) {
      output_.append(chunk_, n);
      return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
      closed_ = true;  // the program closed its output (ERROR_BROKEN_PIPE) or the pipe failed
      return false;
    }
    reading_ = true;
  }
  // On timeout the read stays outstanding with reading_ still true, and the next call waits on the
  // same read instead of starting one.
  if (WaitForSingleObject(readDone_.Get(), timeoutMs) != WAIT_OBJECT_0) return false;
  reading_ = false;
  if (!GetOverlappedResult(outputPipe_.Get(), &read_, &n, FALSE)) {
    closed_ = true;
    return false;
  }
  output_.append(chunk_, n);
  return true;
}

bool ConsoleApp::WaitFor(const std::string& text, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    const std::size_t at = output_.find(text, mark_);
    if (at != std::string::npos) {
      before_ = output_.substr(mark_, at - mark_);
      mark_ = at + text.size();
      return true;
    }
    const DWORD spent = GetTickCount() - start;
    // A false ReadSome means either timeout or closed output; the loop goes on only while time
    // remains and the output is open.
    if (spent >= timeoutMs || !ReadSome(timeoutMs - spent)) {
      if (closed_ || GetTickCount() - start >= timeoutMs) return false;
    }
  }
}

bool ConsoleApp::WaitForExit(DWORD timeoutMs, DWORD* exitCode) {
  if (!process_ || WaitForSingleObject(process_.Get(), timeoutMs) != WAIT_OBJECT_0) return false;
  GetExitCodeProcess(process_.Get(), exitCode);
  // Zero-wait reads collect what is already buffered and stop at the first read that would have to
  // wait.
  while (ReadSome(0)) {
  }
  return true;
}

}  // namespace qx::twain_test
