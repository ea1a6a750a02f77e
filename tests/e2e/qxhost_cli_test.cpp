// The reference host as an integrator runs it: the standard session against the real plug-in,
// machine-readable output, and the exit code when an expected reply does not come.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/plugin_fixture.h"

namespace qx::testing {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Output(const char* name) { return ProgramFolder() + "\\" + name; }

TEST(QxhostCli, StandardSessionAgainstThePlugin) {
  const std::string out = Output("qxhost_session.out");
  ChildProcess host("qxhost.exe", "--machine -e \"launch " + ProgramFolder() + "\\QRT4400XPlugin.exe\" --session", out);
  ASSERT_TRUE(host.Started());
  EXPECT_EQ(host.WaitForExit(60000), std::optional<DWORD>(0)) << ReadFile(out);
  const std::string text = ReadFile(out);
  for (const char* line : {"SENT code=2 size=4 result=-1", "RECV code=6 kind=status valid=1 dlg=0 size=12 status=16",
                           "RECV code=4 kind=info valid=1", "RECV code=5 kind=caps valid=1 f1=0 flags=110110 size=20",
                           "RECV code=30 kind=count valid=1 count=0 size=8", "description=\"No sensors attached!\"",
                           "RECV code=6 kind=status valid=1 dlg=0 size=12 status=0", "NOTE plug-in window closed"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST(QxhostCli, MissingReplyEndsWithExitCode3) {
  const std::string out = Output("qxhost_timeout.out");
  // The plug-in is shut down first, so the last expectation can only run out of time.
  ChildProcess host("qxhost.exe",
                    "--timeout 3000 -e \"launch " + ProgramFolder() +
                        "\\QRT4400XPlugin.exe\" -e enumerate -e init -e shutdown -e expect-exit "
                        "-e \"expect status status=64\"",
                    out);
  ASSERT_TRUE(host.Started());
  EXPECT_EQ(host.WaitForExit(60000), std::optional<DWORD>(3)) << ReadFile(out);
  EXPECT_NE(ReadFile(out).find("FAIL expect status status=64"), std::string::npos);
}

TEST(QxhostCli, BadStepEndsWithExitCode2) {
  ChildProcess host("qxhost.exe", "-e \"frobnicate\"", Output("qxhost_bad.out"));
  ASSERT_TRUE(host.Started());
  EXPECT_EQ(host.WaitForExit(60000), std::optional<DWORD>(2));
}

}  // namespace
}  // namespace qx::testing
