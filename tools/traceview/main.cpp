// traceview: prints the plug-in's trace lines as they arrive. Start it before the plug-in: the
// plug-in opens the trace channel once, at start-up.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/traceview/trace_reader.h"

int main(int argc, char** argv) {
  DWORD timeoutMs = INFINITE;
  // -1 means no line limit; so does any --count of 0 or below, because the counter is only
  // decremented while positive.
  long count = -1;
  std::string until;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--timeout" && i + 1 < argc) {
      timeoutMs = static_cast<DWORD>(std::strtoul(argv[++i], nullptr, 10));
    } else if (a == "--count" && i + 1 < argc) {
      count = std::strtol(argv[++i], nullptr, 10);
    } else if (a == "--until" && i + 1 < argc) {
      until = argv[++i];
    } else {
      std::fputs(
          "usage: traceview [--timeout MS] [--count N] [--until TEXT]\n"
          "  prints each trace line; stops after MS ms of silence, after N lines,\n"
          "  or after a line that contains TEXT\n",
          stderr);
      return 2;
    }
  }
  qx::TraceReader reader;
  if (!reader.Ok()) {
    std::fprintf(stderr, "Error: Can't open mailslot.\n(Win32 errcode:%lu)\n", reader.Error());
    return 1;
  }
  std::fprintf(stderr, "traceview: listening\n");
  // Silence is measured from the last line read, or from start-up if none has arrived yet.
  DWORD quietSince = GetTickCount();
  for (;;) {
    if (auto line = reader.TryRead()) {
      std::printf("%s\n", line->c_str());
      std::fflush(stdout);
      quietSince = GetTickCount();
      if (count > 0 && --count == 0) return 0;
      if (!until.empty() && line->find(until) != std::string::npos) return 0;
      continue;
    }
    // Unsigned subtraction of tick counts still gives the right interval when GetTickCount wraps
    // around.
    if (timeoutMs != INFINITE && GetTickCount() - quietSince >= timeoutMs) return 0;
    // Reads are polled every 20 ms because TryRead never blocks.
    Sleep(20);
  }
}
