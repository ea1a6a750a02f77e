// Registering and unregistering QXConn leaves other components' keys as it found them: the keys
// of ADO's _Connection interface, which every ADO client's marshalling reads, above all.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/installer/machine.h"

namespace qx::setup_test {
namespace {

const std::string kAdoConnectionKey = "SOFTWARE\\Classes\\Interface\\{00000550-0000-0010-8000-00AA006D2EA4}";
const std::string kConnClassKey = "SOFTWARE\\Classes\\CLSID\\{7A97C3A8-57CD-40A8-802C-A313C38F66F1}\\InprocServer32";

DWORD Regsvr32(const std::string& options) {
  const auto r = RunToEnd("regsvr32.exe /s " + options + " \"" + ProgramFolder() + "\\QXConn.dll\"");
  EXPECT_TRUE(r.Ended) << r.Output;
  return r.ExitCode;
}

TEST(ConnRegistration, LeavesAdosInterfaceKeysAsItFoundThem) {
  const bool wasRegistered = MachineKeyExists(kConnClassKey);
  // A machine with ADO has the interface registered by ADO itself; one without gets a stand-in.
  const bool seeded = !MachineKeyExists(kAdoConnectionKey);
  if (seeded) {
    ASSERT_TRUE(SetMachineString(kAdoConnectionKey, "", "_Connection"));
    ASSERT_TRUE(
        SetMachineString(kAdoConnectionKey + "\\ProxyStubClsid32", "", "{00020424-0000-0000-C000-000000000046}"));
    ASSERT_TRUE(SetMachineString(kAdoConnectionKey + "\\TypeLib", "", "{2A75196C-D9EB-4129-B803-931327F72D5C}"));
    ASSERT_TRUE(SetMachineString(kAdoConnectionKey + "\\TypeLib", "Version", "2.8"));
  }
  const std::string before = KeySnapshot(kAdoConnectionKey);
  ASSERT_FALSE(before.empty());

  ASSERT_EQ(Regsvr32(""), 0u);
  EXPECT_TRUE(MachineKeyExists(kConnClassKey)) << "QXConn was not registered";
  EXPECT_EQ(KeySnapshot(kAdoConnectionKey), before) << "after registering";
  ASSERT_EQ(Regsvr32("/u"), 0u);
  EXPECT_FALSE(MachineKeyExists(kConnClassKey)) << "QXConn was not unregistered";
  EXPECT_EQ(KeySnapshot(kAdoConnectionKey), before) << "after unregistering";

  if (wasRegistered) {
    EXPECT_EQ(Regsvr32(""), 0u);
  }
  if (seeded) RegDeleteTreeA(HKEY_LOCAL_MACHINE, kAdoConnectionKey.c_str());
}

}  // namespace
}  // namespace qx::setup_test
