// qxhost: the reference host. Plays the imaging host's side of the plug-in protocol so that a
// plug-in can be tried, tested and measured without the imaging application.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tools/qxhost/control_main.h"
#include "tools/qxhost/script_runner.h"

namespace {

// Writes to stderr. It is shown for an unknown or incomplete argument, a bad --image-ack mode, or
// when no steps were given, each followed by exit code 2.
void Usage() {
  std::fputs(
      "usage: qxhost [--machine] [--timeout MS] [--images DIR] [--image-ack MODE] [--session]\n"
      "              [--script FILE] [-e STEP]...\n"
      "  --session      run the standard host session (enumerate, initialise, information,\n"
      "                 capabilities, sensor count and information, a settings string, shut down)\n"
      "  --script FILE  run the steps of FILE, one per line ('#' starts a comment)\n"
      "  -e STEP        run one step; may be given several times\n"
      "  --machine      print key=value lines (RECV/SENT/NOTE) instead of readable ones\n"
      "  --timeout MS   how long an expected reply may take (default 10000)\n"
      "  --images DIR   store the TIFF data of each image received as DIR\\image_NNNN.tif (NNNN = its ID)\n"
      "  --image-ack MODE  how images are answered: now (default: ImageStored right after the image),\n"
      "                 late:MS, never, wrong-id (the ID + 1000), answer-0 (answer 0: image not taken)\n"
      "steps:\n"
      "  launch PATH              start a program (the plug-in)\n"
      "  enumerate                broadcast EnumeratePlugIns until a plug-in announces itself\n"
      "  init                     InitializePlugin with this host's window\n"
      "  cmd NAME|CODE [VALUE]    a command with a 4-byte payload (default: the host window;\n"
      "                           VALUE may be a number, host, plugin or none)\n"
      "  raw CODE SIZE [SENDER] [HEX|null]   any code, size and sender, for negative tests\n"
      "  settings TEXT            SetSettings with a text block\n"
      "  expect KIND [F=V]...     wait for a record: status exstatus info caps count sensorinfo\n"
      "                           seconds settings image, whose fields F equal V; image fields:\n"
      "                           id width height width_mm height_mm time date (2015-09-29T07:49:29)\n"
      "                           sensor form data_size data_received text1 text2 file tiff\n"
      "                           (WxHxBITS or why not) answer stored refused\n"
      "  image-ack MODE           change how the next images are answered (as --image-ack)\n"
      "  hold NAME|CODE MS        answer the next record of that code only after MS (a busy host)\n"
      "  sim COMMAND              a command to the plug-in's simulated sensors: expose ID,\n"
      "                           fault N CODE, add ID LARGE, image ID PATH, clear\n"
      "  shutdown                 ShutdownPlugin\n"
      "  expect-exit              wait until the plug-in window is gone\n"
      "  wait MS | print TEXT\n"
      "exit codes: 0 done, 2 bad arguments or step, 3 an expected reply did not come\n"
      "qxhost --control ...     the host's side of the control channel (--control --help)\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // Control mode is taken only when --control is the very first argument, and argv is handed on
  // whole.
  if (argc > 1 && std::string(argv[1]) == "--control") return qx::host::RunControl(argc, argv);
  qx::host::RunnerOptions options;
  std::vector<std::string> steps;
  // An option that needs a value but comes last has no i + 1, so it falls to the else branch and
  // gets the usage text.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--machine") {
      options.Machine = true;
    } else if (a == "--timeout" && i + 1 < argc) {
      // strtoul gives 0 for text that is not a number, so such a text makes the timeout 0.
      options.TimeoutMs = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--images" && i + 1 < argc) {
      options.ImagesFolder = argv[++i];
      // Made with its parents; a folder that cannot be made is said at once, not at each image.
      char full[MAX_PATH] = {};
      // GetFullPathNameA returns 0 on failure, or the needed size when MAX_PATH is too small. Both
      // cases end in ERROR_BAD_PATHNAME. SHCreateDirectoryExA needs a full path, so a relative one
      // is expanded first.
      const DWORD n = GetFullPathNameA(options.ImagesFolder.c_str(), MAX_PATH, full, nullptr);
      const int made = n > 0 && n < MAX_PATH ? SHCreateDirectoryExA(nullptr, full, nullptr) : ERROR_BAD_PATHNAME;
      // A folder that already exists is accepted.
      if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS && made != ERROR_FILE_EXISTS) {
        std::fprintf(stderr, "qxhost: the images folder %s cannot be made (error %d)\n", options.ImagesFolder.c_str(),
                     made);
        return 2;
      }
    } else if (a == "--image-ack" && i + 1 < argc) {
      // The mode is parsed while reading arguments, so a bad mode stops before any window is made.
      const auto policy = qx::host::ParseAckPolicy(argv[++i]);
      if (!policy) {
        Usage();
        return 2;
      }
      options.ImageAck = *policy;
    } else if (a == "--session") {
      // Steps collect in command-line order, so a -e given before --session runs before the
      // standard session.
      for (auto& s : qx::host::StandardSession()) steps.push_back(s);
    } else if (a == "--script" && i + 1 < argc) {
      std::ifstream file(argv[++i]);
      if (!file) {
        std::fprintf(stderr, "qxhost: cannot read %s\n", argv[i]);
        return 2;
      }
      // Every line goes in as it stands, including comments and blank lines; the loop below skips
      // lines ParseStep rejects.
      for (std::string line; std::getline(file, line);) steps.push_back(line);
    } else if (a == "-e" && i + 1 < argc) {
      steps.push_back(argv[++i]);
    } else {
      Usage();
      return 2;
    }
  }
  if (steps.empty()) {
    Usage();
    return 2;
  }

  // A script with an unknown step is refused before anything runs.
  for (const auto& line : steps) {
    const auto step = qx::host::ParseStep(line);
    // Only lines that parse but name an unknown verb are refused here; lines that do not parse at
    // all pass and are skipped later.
    if (step && !qx::host::KnownVerb(step->Verb)) {
      std::fprintf(stderr, "qxhost: bad step: %s\n", line.c_str());
      return 2;
    }
  }

  // The host window is made only after all arguments and steps have been checked.
  qx::host::HostSession session;
  if (!session.Ok()) {
    std::fprintf(stderr, "qxhost: cannot create the host window (error %lu)\n", GetLastError());
    return 2;
  }
  qx::host::ScriptRunner runner(session, options, stdout);
  for (const auto& line : steps) {
    const auto step = qx::host::ParseStep(line);
    if (!step) continue;
    // The first failed step ends the run with 3 and a bad step with 2; the steps after it are not
    // run.
    switch (runner.Run(*step)) {
      case qx::host::StepResult::Ok: break;
      case qx::host::StepResult::Failed: return 3;
      case qx::host::StepResult::BadStep: std::fprintf(stderr, "qxhost: bad step: %s\n", line.c_str()); return 2;
    }
  }
  // Records that arrive right after the last step are still printed.
  session.Pump(200);
  return 0;
}
