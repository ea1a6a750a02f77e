/*
 * Parses the command line for qxhost --control and builds the model from model files and -m lines
 * in the order given. It then opens the optional log in append mode, creates the control window
 * and runs its message loop. A bad or unknown argument prints a message or the usage text and
 * returns exit code 2; otherwise the exit code is Run's.
 */
#include "tools/qxhost/control_main.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "tools/qxhost/control_host.h"

namespace qx::host {

namespace {

// Deleter for the log's unique_ptr. The file is closed on every return path, and it is closed
// after the host that writes to it, because the host is declared later and destroyed first.
struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};

void ControlUsage() {
  std::fputs(
      "usage: qxhost --control [--model FILE] [-m LINE]... [--log FILE]\n"
      "  plays the imaging host for the host link library: a window of class\n"
      "  ThunderRT6MDIForm titled \"Quendrix 3\" that answers the control message and\n"
      "  every request record from a small model. Model lines:\n"
      "    version 3.1.1199 | name TEXT | title TEXT | class TEXT\n"
      "    patient ID|FIRST|LAST|BIRTHDATE|SEX|ADRESS|TELONE|TELTWO|MOBILE|EMAIL|COMMENTS\n"
      "    current ID | selected PICTUREID | loggedin 1 | worklist COUNT\n"
      "    image PATIENT|PICTURE|DATE|TYPE|COMMENT|TOOTHGROUPS|GROUPNAME|XRAY|PATH\n"
      "    user LOGIN|PASSWORD|PREFIX|FIRST|LAST|GROUP|ID\n"
      "    resp ID|TYPE|SHORT|FIRST|LAST|PREFIX|CONTACT|EMAIL|GUID|LOGIN\n"
      "    misbehave silent | misbehave late MS | misbehave wrongcode | misbehave close\n"
      "  --log FILE  one line per request received and reply sent\n"
      "  code 9999 is echoed at once (the baseline of the link benchmark)\n",
      stderr);
}

}  // namespace

int RunControl(int argc, char** argv) {
  ControlModel model;
  std::unique_ptr<std::FILE, FileCloser> log;
  // Starts at 2 because argv[1] is the "--control" switch.
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // The i + 1 < argc test sends an option that lacks its value to the usage branch.
    if (a == "--model" && i + 1 < argc) {
      std::ifstream file(argv[++i]);
      if (!file) {
        std::fprintf(stderr, "qxhost: cannot read %s\n", argv[i]);
        return 2;
      }
      for (std::string line; std::getline(file, line);) {
        // Strips the carriage return that CRLF files leave, since getline splits only on '\n' and
        // Apply would otherwise see the '\r' as part of the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines apply in file order, and the first bad line ends the program before any window
        // exists.
        if (!model.Apply(line)) {
          std::fprintf(stderr, "qxhost: bad model line: %s\n", line.c_str());
          return 2;
        }
      }
    } else if (a == "-m" && i + 1 < argc) {
      if (!model.Apply(argv[++i])) {
        std::fprintf(stderr, "qxhost: bad model line: %s\n", argv[i]);
        return 2;
      }
    } else if (a == "--log" && i + 1 < argc) {
      // A later --log replaces an earlier one; reset closes the earlier file.
      log.reset(std::fopen(argv[++i], "a"));
      if (!log) {
        std::fprintf(stderr, "qxhost: cannot write %s\n", argv[i]);
        return 2;
      }
    } else {
      ControlUsage();
      return 2;
    }
  }
  ControlHost host(model, log.get());
  if (!host.Ok()) {
    // Reports the last error that the failed creation left behind.
    std::fprintf(stderr, "qxhost: cannot create the control window (error %lu)\n", GetLastError());
    return 2;
  }
  return host.Run();
}

}  // namespace qx::host
