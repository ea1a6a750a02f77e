// Every binary the setup program ships carries a version resource with the kit's one version,
// the company, the rights line and its own file name; the plug-in's product name names its
// registry key and language files.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/installer/machine.h"

namespace qx::setup_test {
namespace {

// The fixed part of a file's version resource: file and product version.
struct VersionResource {
  // Stays false when there is no version block or no root VS_FIXEDFILEINFO; both arrays then stay
  // zero.
  bool Found = false;
  WORD File[4] = {};
  WORD Product[4] = {};
};

VersionResource ReadVersion(const std::string& path) {
  VersionResource v;
  // An empty vector from VersionBlock means no version data could be read.
  std::vector<char> data = VersionBlock(path);
  if (data.empty()) return v;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  // "\\" asks VerQueryValueA for the root block. The length check keeps a short block from being
  // read as a full structure.
  if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &len) || !fixed || len < sizeof *fixed)
    return v;
  v.Found = true;
  // Each DWORD holds two parts, high word first. dwFileVersionMS 0x00030001 and dwFileVersionLS
  // 0x04AF0000 give {3, 1, 1199, 0}.
  const WORD file[4] = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                        LOWORD(fixed->dwFileVersionLS)};
  const WORD product[4] = {HIWORD(fixed->dwProductVersionMS), LOWORD(fixed->dwProductVersionMS),
                           HIWORD(fixed->dwProductVersionLS), LOWORD(fixed->dwProductVersionLS)};
  std::copy(file, file + 4, v.File);
  std::copy(product, product + 4, v.Product);
  return v;
}

// Joins the four parts with dots, so {3, 1, 1199, 0} gives "3.1.1199.0". The expected version must
// therefore be written with all four parts.
std::string Dotted(const WORD (&n)[4]) {
  return std::to_string(n[0]) + "." + std::to_string(n[1]) + "." + std::to_string(n[2]) + "." + std::to_string(n[3]);
}

TEST(VersionResources, EveryShippedBinaryCarriesTheKitVersion) {
  const struct {
    const char* File;
    const char* Product;
  } shipped[] = {
      {"QRT4400XPlugin.exe", "QRT4400X Plugin"},
      {"QRT4400X.ds", "QRT4400X"},
      {"TKRUSB.dll", "TKRUSB"},
      {"TKRUSBSim.dll", "TKRUSBSim"},
      {"QXConn.dll", "QXConn"},
      {"QXLink.dll", "QXLink"},
      {"QxAccessControl.dll", "QxAccessControl"},
      {"qxhost.exe", "qxhost"},
      {"traceview.exe", "traceview"},
  };
  // Each binary is checked for both the fixed numbers and the string table values. The ASSERT on
  // Found ends the test at the first binary without a version resource.
  for (const auto& s : shipped) {
    SCOPED_TRACE(s.File);
    const std::string path = ProgramFolder() + "\\" + s.File;
    const auto v = ReadVersion(path);
    ASSERT_TRUE(v.Found);
    EXPECT_EQ(Dotted(v.File), QX_KIT_VERSION);
    EXPECT_EQ(Dotted(v.Product), QX_KIT_VERSION);
    EXPECT_EQ(VersionText(path, "FileVersion"), QX_KIT_VERSION);
    EXPECT_EQ(VersionText(path, "ProductVersion"), QX_KIT_VERSION);
    EXPECT_EQ(VersionText(path, "CompanyName"), "Quendrix AB");
    EXPECT_EQ(VersionText(path, "OriginalFilename"), s.File);
    EXPECT_EQ(VersionText(path, "ProductName"), s.Product);
    // Any non-empty description is accepted.
    EXPECT_FALSE(VersionText(path, "FileDescription").empty());
    // rfind at position 0 is a prefix test, so anything may follow the expected start of the
    // rights line.
    EXPECT_EQ(VersionText(path, "LegalCopyright").rfind("Copyright (C) 2015", 0), 0u)
        << VersionText(path, "LegalCopyright");
  }
}

// The setup program lies outside the program folder. Only its numbers and company name are checked
// here.
TEST(VersionResources, TheSetupProgramCarriesTheKitVersion) {
  const std::string path = QX_SETUP_PROGRAM;
  const auto v = ReadVersion(path);
  ASSERT_TRUE(v.Found);
  EXPECT_EQ(Dotted(v.File), QX_KIT_VERSION);
  EXPECT_EQ(Dotted(v.Product), QX_KIT_VERSION);
  EXPECT_EQ(VersionText(path, "CompanyName"), "Quendrix AB");
}

}  // namespace
}  // namespace qx::setup_test
