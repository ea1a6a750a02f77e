/*
 * Drives SharedDataFolder against FakeFolders, an in-memory FolderSystem that records every create
 * and grant it is asked for. Present, ReadOnly and Uncreatable let each test shape what already
 * exists, what cannot be written and what cannot be made. The tests check the preferred path under
 * common application data and that the company folder is opened to users only when first made.
 * They also check that a named company is replaced by the Quendrix name, and that the search falls
 * back to the host's AppData and then to Temp.
 */
#include "conn/data_folder.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace qx::conn {
namespace {

class FakeFolders : public FolderSystem {
 public:
  bool Exists(const std::string& f) override { return Present.count(f) > 0; }
  // Every attempt is recorded, even one that fails. An uncreatable folder stays absent, so a later
  // Exists call reports it missing.
  void Create(const std::string& f) override {
    Created.push_back(f);
    if (!Uncreatable.count(f)) Present.insert(f);
  }
  bool NotWritable(const std::string& f) override { return ReadOnly.count(f) > 0; }
  void GrantUsersFullControl(const std::string& f) override { Granted.push_back(f); }
  std::string CommonAppData() override { return "C:\\ProgramData"; }
  std::string Temp() override { return "C:\\Temp"; }

  // The root folders start out present, so only the folders below them are ever created.
  std::set<std::string> Present{"C:\\ProgramData", "C:\\Temp", "C:\\Host"};
  std::set<std::string> Uncreatable, ReadOnly;
  std::vector<std::string> Created, Granted;
};

HostState Host(const std::string& company = "Quendrix AB") {
  HostState h;
  h.Company = company;
  h.Application = "Quendrix 3";
  h.HostFolder = "C:\\Host";
  return h;
}

TEST(SharedDataFolder, CreatedAndOpenedToUsersOnFirstUse) {
  FakeFolders fs;
  EXPECT_EQ(SharedDataFolder(Host(), fs), "C:\\ProgramData\\Quendrix AB\\Quendrix 3");
  EXPECT_EQ(fs.Created,
            (std::vector<std::string>{"C:\\ProgramData\\Quendrix AB", "C:\\ProgramData\\Quendrix AB\\Quendrix 3"}));
  // Only the company folder is granted, not the application folder below it.
  EXPECT_EQ(fs.Granted, std::vector<std::string>{"C:\\ProgramData\\Quendrix AB"});
  // The second time nothing is created or granted.
  fs.Created.clear();
  fs.Granted.clear();
  EXPECT_EQ(SharedDataFolder(Host(), fs), "C:\\ProgramData\\Quendrix AB\\Quendrix 3");
  EXPECT_TRUE(fs.Created.empty());
  EXPECT_TRUE(fs.Granted.empty());
}

// The company name is matched in any letter case.
TEST(SharedDataFolder, VelmarInAnyCaseUsesTheQuendrixName) {
  FakeFolders fs;
  EXPECT_EQ(SharedDataFolder(Host("velmar DATA ab"), fs), "C:\\ProgramData\\Quendrix AB\\Quendrix 3");
}

// The granted column shows whether the company folder was granted at all. It is granted when it
// already existed read-only or could not be created, but not when only the application folder is
// read-only.
TEST(SharedDataFolder, FallbackChain) {
  struct Case {
    const char* name;
    std::set<std::string> present, readOnly, uncreatable;
    bool hostFolder;
    const char* expected;
    bool granted;
  } cases[] = {
      {"company folder exists but is read-only: granted, host AppData used",
       {"C:\\ProgramData\\Quendrix AB"},
       {"C:\\ProgramData\\Quendrix AB"},
       {},
       true,
       "C:\\Host\\AppData",
       true},
      {"company folder cannot be created: host AppData",
       {},
       {},
       {"C:\\ProgramData\\Quendrix AB"},
       true,
       "C:\\Host\\AppData",
       true},
      {"application folder read-only: temporary folder",
       {"C:\\ProgramData\\Quendrix AB"},
       {"C:\\ProgramData\\Quendrix AB\\Quendrix 3"},
       {},
       true,
       "C:\\Temp\\Quendrix 3",
       false},
      {"host AppData read-only too: temporary folder",
       {"C:\\ProgramData\\Quendrix AB"},
       {"C:\\ProgramData\\Quendrix AB", "C:\\Host\\AppData"},
       {},
       true,
       "C:\\Temp\\Quendrix 3",
       true},
      {"no host folder: temporary folder, no AppData at the drive root",
       {},
       {},
       {"C:\\ProgramData\\Quendrix AB"},
       false,
       "C:\\Temp\\Quendrix 3",
       true},
  };
  for (const Case& c : cases) {
    FakeFolders fs;
    fs.Present.insert(c.present.begin(), c.present.end());
    fs.ReadOnly = c.readOnly;
    fs.Uncreatable = c.uncreatable;
    HostState h = Host();
    // With no host folder, the host AppData step is skipped and Temp is used.
    if (!c.hostFolder) h.HostFolder.clear();
    EXPECT_EQ(SharedDataFolder(h, fs), c.expected) << c.name;
    EXPECT_EQ(!fs.Granted.empty(), c.granted) << c.name;
    // Whatever folder is chosen must exist when SharedDataFolder returns.
    EXPECT_TRUE(fs.Present.count(c.expected)) << c.name;
    // An empty host folder must not lead to creating "\AppData" at the drive root.
    for (const std::string& f : fs.Created) EXPECT_NE(f, "\\AppData") << c.name;
  }
}

}  // namespace
}  // namespace qx::conn
