#pragma once
// A console program driven through its standard input, its standard output and error read as
// they come, as a person at the keyboard would: send a line, wait for the answer.
#include <windows.h>

#include <string>

#include "common/win/handles.h"

namespace qx::twain_test {

class ConsoleApp {
 public:
  // Starts `exePath` in `workFolder`; the program is ended with the object at the latest.
  ConsoleApp(const std::string& exePath, const std::string& workFolder);
  ~ConsoleApp();
  ConsoleApp(const ConsoleApp&) = delete;
  ConsoleApp& operator=(const ConsoleApp&) = delete;

  bool Started() const { return static_cast<bool>(process_); }
  HANDLE Process() const { return process_.Get(); }
  DWORD ProcessId() const { return processId_; }

  // Types one line (a line end is added).
  bool Send(const std::string& line);
  // Reads output until the text that came after the mark contains `text`; true when it did
  // within the limit. The mark then moves past `text`, so the next wait sees only what follows.
  bool WaitFor(const std::string& text, DWORD timeoutMs);
  // What came after the mark and before the text the last successful wait found.
  const std::string& Before() const { return before_; }
  // Everything the program wrote so far.
  const std::string& Output() const { return output_; }
  // Waits for the program to end and reads what it wrote last; false when it is still running
  // after the limit. `exitCode` gets its exit code.
  bool WaitForExit(DWORD timeoutMs, DWORD* exitCode);

 private:
  // Reads what is there or arrives within `timeoutMs`; false when the program has closed its
  // output or nothing came.
  bool ReadSome(DWORD timeoutMs);

  win::UniqueHandle job_;
  win::UniqueHandle process_;
  DWORD processId_ = 0;
  win::UniqueHandle input_;       // our end of the program's standard input
  win::UniqueHandle outputPipe_;  // our end of its standard output and error (overlapped)
  win::UniqueHandle readDone_;    // the event of the read under way
  OVERLAPPED read_ = {};
  bool reading_ = false;  // a read is under way into chunk_
  char chunk_[4096] = {};
  std::string output_;
  std::size_t mark_ = 0;
  std::string before_;
  bool closed_ = false;
};

}  // namespace qx::twain_test
