#pragma once
// Runs reference-host script steps against a plug-in and prints what happens.
#include <cstdio>
#include <string>

#include "tools/qxhost/host_session.h"
#include "tools/qxhost/image_intake.h"
#include "tools/qxhost/image_receiver.h"
#include "tools/qxhost/script_step.h"

namespace qx::host {

struct RunnerOptions {
  bool Machine = false;      // print key=value lines instead of readable ones
  DWORD TimeoutMs = 10000;   // how long an expected reply may take
  std::string ImagesFolder;  // where received images are stored; empty: not stored
  AckPolicy ImageAck;        // how images are answered and confirmed
};

enum class StepResult { Ok, Failed, BadStep };

class ScriptRunner {
 public:
  ScriptRunner(HostSession& session, RunnerOptions options, std::FILE* out);
  StepResult Run(const ScriptStep& step);

 private:
  StepResult Expect(const ScriptStep& step);
  StepResult SendCommand(const ScriptStep& step);
  StepResult SendRaw(const ScriptStep& step);
  StepResult Launch(const ScriptStep& step);
  void PrintSent(std::int32_t code, DWORD size, LRESULT result);
  void Print(const Received& r);
  void Note(const std::string& text);
  std::optional<std::uint32_t> WindowWord(const std::string& word);

  HostSession& session_;
  RunnerOptions options_;
  std::FILE* out_;
  ImageReceiver images_;
};

}  // namespace qx::host
