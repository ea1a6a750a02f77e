// The setup program in a Wine prefix of its own: a silent installation puts every file where
// the host and the practice-management programs look for it and registers the COM libraries;
// the installed libraries and plug-in work (the shipped sample scripts against the reference
// host, a host session and an exposure with the installed plug-in); an upgrade keeps the
// settings; a failed registration puts everything back; the uninstaller leaves nothing of ours
// but the practice's data; the TWAIN source is there unless left out. The driver store is played
// by a stand-in pnputil: Wine has none.
// The test runs on 64-bit Windows (WOW64), as practices run the kit, and on 32-bit Windows; on
// 64-bit Windows it also checks what 64-bit programs see: the kit's keys below Wow6432Node, the
// samples started by the 64-bit script host, pnputil in the 64-bit system folder.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <string>
#include <vector>

#include "common/registry/win32_registry.h"
#include "tests/installer/machine.h"

namespace qx::setup_test {
namespace {

const std::string kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\QRT4400X Plugin";
const std::string kSettingsKey = "SOFTWARE\\Quendrix AB\\Plugins\\QRT4400X Plugin\\Options";
const std::string kClasses = "SOFTWARE\\Classes\\";
const std::string kSharedDlls = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
const std::string kAdoConnectionKey = kClasses + "Interface\\{00000550-0000-0010-8000-00AA006D2EA4}";
const char* const kSharedFiles[] = {"QXConn.dll", "QXLink.dll", "QxAccessControl.dll"};

// The three COM classes, their ProgIDs and (for the two with one) their type libraries.
struct ComServer {
  const char* File;
  const char* Clsid;
  const char* ProgId;
  const char* TypeLib;
};
const ComServer kServers[] = {
    {"QXConn.dll", "{7A97C3A8-57CD-40A8-802C-A313C38F66F1}", "QXConn.Conn", "{FD410232-7F17-4269-828E-6D352123BA5E}"},
    {"QXLink.dll", "{4E8A2C19-7B53-4F6D-A2E0-9C1D5B7F3E82}", "QXLink.Appl", "{5B0E7C31-2F4A-4D8E-9A61-3C7D2E8F1A04}"},
    {"QxAccessControl.dll", "{17738736-8831-4197-ACA5-A740A050B4CF}", "QxAccessControl.AccessList", nullptr},
};

struct Layout {
  std::string HostParent = ShellFolder(CSIDL_PROGRAM_FILES) + "\\Quendrix AB";
  std::string Host = HostParent + "\\Quendrix 3";
  std::string Plugins = Host + "\\plugins";
  std::string Plugin = Plugins + "\\QRT4400X";
  std::string Kit = Plugin + "\\Kit";
  std::string SharedParent = ShellFolder(CSIDL_PROGRAM_FILES_COMMON) + "\\Quendrix AB";
  std::string Shared = SharedParent + "\\QX Components";
  std::string Data = ShellFolder(CSIDL_COMMON_APPDATA) + "\\Quendrix AB\\Quendrix 3\\QRT4400X";
  std::string Twain = ShellFolder(CSIDL_WINDOWS) + "\\twain_32\\Quendrix";

  std::vector<std::string> Files() const {
    return {Plugin + "\\QRT4400XPlugin.exe",
            Plugin + "\\TKRUSB.dll",
            Plugin + "\\QRT4400X Plugin_English.lan",
            Plugin + "\\QRT4400X Plugin_German.lan",
            Plugin + "\\Uninstall.exe",
            Plugin + "\\Driver\\QRT4400X.inf",
            Plugins + "\\plugins.ini",
            Shared + "\\QXConn.dll",
            Shared + "\\QXLink.dll",
            Shared + "\\QxAccessControl.dll",
            Twain + "\\QRT4400X.ds"};
  }
  // The integrator's kit, installed only with /KIT.
  std::vector<std::string> KitFiles() const {
    return {Kit + "\\TKRUSBSim.dll",
            Kit + "\\qxhost.exe",
            Kit + "\\traceview.exe",
            Kit + "\\Samples\\conn_info.vbs",
            Kit + "\\Samples\\link_session.vbs",
            Kit + "\\Samples\\plugin_session.txt",
            Kit + "\\SDK\\Include\\QXLink.idl",
            Kit + "\\SDK\\Include\\QXConn.h",
            Kit + "\\SDK\\Include\\qx_ole.h",
            Kit + "\\SDK\\Include\\records.h",
            Kit + "\\SDK\\Docs\\integrating.html",
            Kit + "\\SDK\\Docs\\link.html"};
  }
};

std::string WorkFolder() {
  const std::string folder = ShellFolder(CSIDL_COMMON_APPDATA) + "\\qx-setup-test";
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Where 64-bit programs on 64-bit Windows see a key of the 32-bit view ("SOFTWARE\\...").
std::string Wow6432Node(const std::string& key) { return "SOFTWARE\\Wow6432Node" + key.substr(key.find('\\')); }

// The script hosts a practice's integrator may start: the 32-bit one (in SysWOW64 on 64-bit
// Windows), and on 64-bit Windows also the 64-bit one (a plain "cscript" there), which cannot
// create our 32-bit objects: the samples run themselves again under the 32-bit one.
std::vector<std::string> ScriptHosts() {
  std::vector<std::string> hosts = {ShellFolder(CSIDL_SYSTEMX86) + "\\cscript.exe"};
  if (OnWow64()) hosts.push_back(NativeSystemFolder() + "\\cscript.exe");
  return hosts;
}

// "1.0.0.1" gives "1.0(.1)", the version the plug-in reports to the host.
std::string HostVersionText(const std::string& kit) {
  const auto second = kit.find('.', kit.find('.') + 1), last = kit.rfind('.');
  return kit.substr(0, second) + "(." + kit.substr(last + 1) + ")";
}

class Setup : public ::testing::Test {
 protected:
  void SetUp() override {
    log = WorkFolder() + "\\setup.log";
    RemoveInstallation();
    ASSERT_FALSE(MachineKeyExists(kUninstallKey)) << "an earlier installation could not be removed";
  }
  void TearDown() override { RemoveInstallation(); }

  // Runs a setup program silently; its exit code. The log of this run is in `lastLog`.
  DWORD Install(const std::string& setup, const std::string& options = "") {
    DeleteFileA(log.c_str());
    const auto r = RunToEnd(Quoted(setup) + " /S /LOG=" + log + (options.empty() ? "" : " " + options));
    lastLog = ReadFile(log);
    EXPECT_TRUE(r.Ended) << setup << " did not end";
    return r.ExitCode;
  }

  // Runs the installed uninstaller silently from a copy, as the system does, and waits for it.
  DWORD Uninstall() {
    const auto location = MachineString(kUninstallKey, "InstallLocation");
    if (!location) return 1000;
    const std::string copy = WorkFolder() + "\\uninstall-copy.exe";
    if (!CopyFileA((*location + "\\Uninstall.exe").c_str(), copy.c_str(), FALSE)) return 1001;
    DeleteFileA(log.c_str());
    // _?= keeps the uninstaller from starting another copy of itself; it must come last, unquoted.
    const auto r = RunToEnd(Quoted(copy) + " /S /LOG=" + log + " _?=" + *location);
    lastLog = ReadFile(log);
    DeleteFileA(copy.c_str());
    EXPECT_TRUE(r.Ended) << "the uninstaller did not end";
    return r.ExitCode;
  }

  void RemoveInstallation() {
    if (MachineKeyExists(kUninstallKey)) Uninstall();
  }

  // A script host (by default the 32-bit one) with a script and its arguments; the script's output.
  static RunResult Script(const std::string& script, const std::string& args = "",
                          const std::string& host = "cscript.exe") {
    return RunToEnd(Quoted(host) + " //nologo " + Quoted(script) + (args.empty() ? "" : " " + args));
  }

  static std::string LastLine(const std::string& output) {
    std::string text = output;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    const auto nl = text.find_last_of('\n');
    return nl == std::string::npos ? text : text.substr(nl + 1);
  }

  void ExpectRegistered(const Layout& at) {
    for (const auto& s : kServers) {
      SCOPED_TRACE(s.File);
      EXPECT_EQ(MachineString(kClasses + "CLSID\\" + s.Clsid + "\\InprocServer32").value_or("?"),
                at.Shared + "\\" + s.File);
      EXPECT_EQ(MachineString(kClasses + s.ProgId + "\\CLSID").value_or("?"), s.Clsid);
      if (s.TypeLib) {
        EXPECT_EQ(MachineString(kClasses + "TypeLib\\" + s.TypeLib + "\\1.0\\0\\win32").value_or("?"),
                  at.Shared + "\\" + s.File);
      }
    }
  }

  void ExpectNothingOfOursRemains(const Layout& at) {
    for (const auto& f : at.Files()) EXPECT_FALSE(FileExists(f)) << f;
    for (const auto& f : at.KitFiles()) EXPECT_FALSE(FileExists(f)) << f;
    for (const char* f : kSharedFiles) EXPECT_FALSE(MachineDword(kSharedDlls, at.Shared + "\\" + f)) << f;
    for (const auto& d : {at.HostParent, at.SharedParent, at.Twain}) EXPECT_FALSE(FolderExists(d)) << d;
    EXPECT_FALSE(MachineKeyExists(kUninstallKey));
    for (const auto& s : kServers) {
      EXPECT_FALSE(MachineKeyExists(kClasses + "CLSID\\" + s.Clsid)) << s.Clsid;
      EXPECT_FALSE(MachineKeyExists(kClasses + s.ProgId)) << s.ProgId;
      if (s.TypeLib) {
        EXPECT_FALSE(MachineKeyExists(kClasses + "TypeLib\\" + s.TypeLib)) << s.TypeLib;
      }
    }
  }

  std::string log;
  std::string lastLog;
};

TEST_F(Setup, InstallsSilentlyEverythingWorksAndUninstallKeepsThePracticesData) {
  const Layout at;
  ASSERT_EQ(Install(QX_SETUP_PROGRAM, "/KIT"), 0u) << lastLog;
  EXPECT_NE(lastLog.find("no imaging host found"), std::string::npos) << lastLog;
  EXPECT_NE(lastLog.find("pnputil is not present"), std::string::npos) << lastLog;

  // Files, with the kit's version on the binaries.
  for (const auto& f : at.Files()) EXPECT_TRUE(FileExists(f)) << f;
  for (const auto& f : at.KitFiles()) EXPECT_TRUE(FileExists(f)) << f;
  EXPECT_FALSE(FileExists(at.Plugin + "\\TKRUSBSim.dll")) << "the simulation lies in the kit only";
  for (const char* f : {"QRT4400XPlugin.exe", "TKRUSB.dll"}) {
    EXPECT_EQ(VersionText(at.Plugin + "\\" + f, "FileVersion"), QX_KIT_VERSION) << f;
  }
  EXPECT_EQ(VersionText(at.Shared + "\\QXLink.dll", "FileVersion"), QX_KIT_VERSION);
  // No host is installed: plugins.ini names the default host.
  const std::string ini = ReadFile(at.Plugins + "\\plugins.ini");
  EXPECT_NE(ini.find("Company=Quendrix AB"), std::string::npos) << ini;
  EXPECT_NE(ini.find("HostApp=Quendrix 3"), std::string::npos) << ini;

  // Registry: the servers in the 32-bit view, counted as shared libraries; the uninstall entry.
  ExpectRegistered(at);
  for (const char* f : kSharedFiles) EXPECT_EQ(MachineDword(kSharedDlls, at.Shared + "\\" + f).value_or(0), 1u) << f;
  EXPECT_EQ(MachineString(kUninstallKey, "DisplayName").value_or("?"), "QRT4400X Plugin");
  EXPECT_EQ(MachineString(kUninstallKey, "DisplayVersion").value_or("?"), QX_KIT_VERSION);
  EXPECT_EQ(MachineString(kUninstallKey, "Publisher").value_or("?"), "Quendrix AB");
  EXPECT_EQ(MachineString(kUninstallKey, "InstallLocation").value_or("?"), at.Plugin);
  EXPECT_EQ(MachineString(kUninstallKey, "QuietUninstallString").value_or("?"),
            Quoted(at.Plugin + "\\Uninstall.exe") + " /S");
  // The support link is the help file in the language the setup ran in.
  EXPECT_EQ(MachineString(kUninstallKey, "HelpLink").value_or("?"), at.Plugin + "\\QRT4400X Plugin_English.chm");
  EXPECT_TRUE(FileExists(MachineString(kUninstallKey, "HelpLink").value_or("?")));
  EXPECT_NE(MachineString(kUninstallKey, "URLInfoAbout").value_or(""), "");
  {
    win::UniqueKey key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.Put()),
              ERROR_SUCCESS);
    DWORD size = 0, bytes = sizeof size, type = 0;
    ASSERT_EQ(RegQueryValueExA(key.Get(), "EstimatedSize", nullptr, &type, reinterpret_cast<BYTE*>(&size), &bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_GT(size, 1000u) << "kilobytes";
  }

  // On 64-bit Windows, 64-bit programs (regedit, reg, the Add/Remove list) see the entry and the
  // classes below Wow6432Node, and nothing of ours in their own view.
  if (OnWow64()) {
    std::vector<std::string> keys = {kUninstallKey};
    for (const auto& server : kServers) keys.push_back(kClasses + "CLSID\\" + server.Clsid);
    for (const auto& key : keys) {
      EXPECT_TRUE(MachineKeyExists(Wow6432Node(key), KEY_WOW64_64KEY)) << key;
      EXPECT_FALSE(MachineKeyExists(key, KEY_WOW64_64KEY)) << key;
    }
    EXPECT_EQ(
        MachineString(Wow6432Node(kClasses + "CLSID\\" + kServers[0].Clsid + "\\InprocServer32"), "", KEY_WOW64_64KEY)
            .value_or("?"),
        at.Shared + "\\QXConn.dll");
  }

  // The shipped samples against the installed libraries, under every script host: QXConn alone,
  // then QXLink with the installed reference host playing the imaging host. A failing sample
  // ends with its exit code, passed on by the run under the 32-bit host.
  for (const auto& scriptHost : ScriptHosts()) {
    SCOPED_TRACE(scriptHost);
    auto conn = Script(at.Kit + "\\Samples\\conn_info.vbs", "", scriptHost);
    EXPECT_EQ(conn.ExitCode, 0u) << conn.Output;
    EXPECT_EQ(LastLine(conn.Output), "OK") << conn.Output;
    EXPECT_NE(conn.Output.find("Shared data folder: "), std::string::npos) << conn.Output;
    auto usage = Script(at.Kit + "\\Samples\\link_session.vbs", "", scriptHost);
    EXPECT_EQ(usage.ExitCode, 1u) << usage.Output;
    EXPECT_EQ(LastLine(usage.Output).rfind("ERROR: usage", 0), 0u) << usage.Output;
    RunningProgram host(Quoted(at.Kit + "\\qxhost.exe") +
                        " --control -m \"patient 1001|Ada|Lind\" -m \"current 1001\""
                        " -m \"user anna|secret|Dr|Anna|Lind|Staff|7\"");
    ASSERT_TRUE(host.Started());
    auto link = Script(at.Kit + "\\Samples\\link_session.vbs", "1001 anna secret", scriptHost);
    EXPECT_EQ(link.ExitCode, 0u) << link.Output;
    EXPECT_EQ(LastLine(link.Output), "OK") << link.Output;
    EXPECT_NE(link.Output.find("Found patient 1001: Ada Lind"), std::string::npos) << link.Output;
    EXPECT_NE(link.Output.find("Logged in: Dr Anna Lind"), std::string::npos) << link.Output;
  }

  // A host session with the installed plug-in, its simulated sensor and its debug log on. The
  // options are set as an administrator does with the system's tools: on 64-bit Windows, below
  // Wow6432Node in the 64-bit view, where the 32-bit plug-in reads them.
  for (const char* option : {"Simulate", "DebugLog"}) {
    ASSERT_TRUE(OnWow64() ? SetMachineString(Wow6432Node(kSettingsKey), option, "1", KEY_WOW64_64KEY)
                          : SetMachineString(kSettingsKey, option, "1"))
        << option;
  }
  {
    RunningProgram plugin(Quoted(at.Plugin + "\\QRT4400XPlugin.exe"));
    ASSERT_TRUE(plugin.Started());
    const auto session =
        RunToEnd(Quoted(at.Kit + "\\qxhost.exe") + " --script " + Quoted(at.Kit + "\\Samples\\plugin_session.txt"));
    EXPECT_EQ(session.ExitCode, 0u) << session.Output;
    EXPECT_NE(session.Output.find("QRT4400X Plugin ver: " + HostVersionText(QX_KIT_VERSION)), std::string::npos)
        << session.Output;
    EXPECT_NE(session.Output.find("plugins\\\\QRT4400X\\\\QRT4400XPlugin.exe"), std::string::npos) << session.Output;
    EXPECT_NE(session.Output.find("count=1"), std::string::npos) << "the simulated sensor\n" << session.Output;
    EXPECT_TRUE(plugin.WaitForExit().has_value()) << "the plug-in did not end after ShutdownPlugin";
  }
  // An exposure: the installed plug-in arms the simulated sensor on the host's ActivateCapture,
  // and the finished image reaches the host as a TIFF file.
  {
    const std::string images = WorkFolder() + "\\images";
    CreateDirectoryA(images.c_str(), nullptr);
    RunningProgram plugin(Quoted(at.Plugin + "\\QRT4400XPlugin.exe"));
    ASSERT_TRUE(plugin.Started());
    const auto exposure = RunToEnd(Quoted(at.Kit + "\\qxhost.exe") + " --timeout 60000 --images " + Quoted(images) +
                                   " -e enumerate -e init -e \"cmd ActivateCapture 1\" -e \"expect status status=64\""
                                   " -e \"sim expose 4001\" -e \"expect image sensor=1\" -e shutdown -e expect-exit");
    EXPECT_EQ(exposure.ExitCode, 0u) << exposure.Output;
    EXPECT_FALSE(FindFile(images + "\\image_*.tif").empty()) << exposure.Output;
    EXPECT_TRUE(plugin.WaitForExit().has_value()) << "the plug-in did not end after ShutdownPlugin";
  }

  // The practice's data: the plug-in's debug log, and a calibration file and a raw image.
  const std::string debugLog = FindFile(at.Data + "\\QRT4400X_DebugLog_*.TXT");
  EXPECT_FALSE(debugLog.empty()) << "no debug log in " << at.Data;
  ASSERT_TRUE(WriteFile(at.Data + "\\SN4001.CAL", "calibration"));
  ASSERT_TRUE(WriteFile(at.Data + "\\20240501_101500_1004_1500.raw", "raw"));

  ASSERT_EQ(Uninstall(), 0u) << lastLog;
  ExpectNothingOfOursRemains(at);
  EXPECT_NE(lastLog.find("Kept: the practice's data folder"), std::string::npos) << lastLog;
  if (!debugLog.empty()) {
    EXPECT_TRUE(FileExists(debugLog));
  }
  EXPECT_TRUE(FileExists(at.Data + "\\SN4001.CAL"));
  EXPECT_TRUE(FileExists(at.Data + "\\20240501_101500_1004_1500.raw"));
  EXPECT_EQ(MachineString(kSettingsKey, "DebugLog").value_or("?"), "1");
  EXPECT_EQ(MachineString(kSettingsKey, "Simulate").value_or("?"), "1");
}

TEST_F(Setup, FailedRegistrationOnAFreshMachineLeavesNothing) {
  const Layout at;
  EXPECT_EQ(Install(QX_FAILING_SETUP), 3u) << lastLog;
  EXPECT_NE(lastLog.find("QXLink.dll could not be registered"), std::string::npos) << lastLog;
  EXPECT_NE(lastLog.find("nothing of this run remains"), std::string::npos) << lastLog;
  ExpectNothingOfOursRemains(at);
}

TEST_F(Setup, UpgradeKeepsTheSettingsRefusesADowngradeAndAFailedUpgradeLeavesTheFormerOne) {
  const Layout at;
  // The host's folder already has a plugins.ini: setup and uninstaller leave it alone.
  ASSERT_EQ(SHCreateDirectoryExA(nullptr, at.Plugins.c_str(), nullptr), ERROR_SUCCESS);
  const std::string practiceIni = "[Settings]\r\nCompany=Quendrix AB\r\nHostApp=Quendrix 3\r\n;own\r\n";
  ASSERT_TRUE(WriteFile(at.Plugins + "\\plugins.ini", practiceIni));

  ASSERT_EQ(Install(QX_PREVIOUS_SETUP), 0u) << lastLog;
  EXPECT_EQ(MachineString(kUninstallKey, "DisplayVersion").value_or("?"), QX_PREVIOUS_VERSION);
  ASSERT_TRUE(SetMachineString(kSettingsKey, "IncidentThreshold", "452"));

  ASSERT_EQ(Install(QX_SETUP_PROGRAM), 0u) << lastLog;
  EXPECT_NE(lastLog.find(std::string("Version ") + QX_PREVIOUS_VERSION + " is installed: upgrading in place."),
            std::string::npos)
      << lastLog;
  EXPECT_NE(lastLog.find("the previous installation's"), std::string::npos) << lastLog;
  EXPECT_EQ(MachineString(kUninstallKey, "DisplayVersion").value_or("?"), QX_KIT_VERSION);
  EXPECT_EQ(MachineString(kSettingsKey, "IncidentThreshold").value_or("?"), "452");
  EXPECT_EQ(ReadFile(at.Plugins + "\\plugins.ini"), practiceIni);
  ExpectRegistered(at);

  // The older setup refuses to replace the newer version and changes nothing.
  EXPECT_EQ(Install(QX_PREVIOUS_SETUP), 4u) << lastLog;
  EXPECT_EQ(MachineString(kUninstallKey, "DisplayVersion").value_or("?"), QX_KIT_VERSION);

  // A setup whose QXLink cannot be registered puts the installed version back, registered.
  EXPECT_EQ(Install(QX_FAILING_SETUP), 3u) << lastLog;
  EXPECT_NE(lastLog.find("Put back " + at.Shared + "\\QXLink.dll"), std::string::npos) << lastLog;
  for (const auto& f : at.Files()) EXPECT_TRUE(FileExists(f)) << f;
  EXPECT_EQ(VersionText(at.Shared + "\\QXLink.dll", "FileDescription"), "QXLink host link");
  ExpectRegistered(at);
  EXPECT_EQ(MachineString(kUninstallKey, "DisplayVersion").value_or("?"), QX_KIT_VERSION);
  const std::string probe = WorkFolder() + "\\create_appl.vbs";
  ASSERT_TRUE(WriteFile(probe, "Set a = CreateObject(\"QXLink.Appl\")\r\nWScript.Echo \"created\"\r\n"));
  EXPECT_EQ(LastLine(Script(probe).Output), "created");

  ASSERT_EQ(Uninstall(), 0u) << lastLog;
  EXPECT_EQ(ReadFile(at.Plugins + "\\plugins.ini"), practiceIni);
  EXPECT_FALSE(FolderExists(at.Plugin));
  EXPECT_FALSE(FolderExists(at.SharedParent));
  EXPECT_EQ(MachineString(kSettingsKey, "IncidentThreshold").value_or("?"), "452");
  // The host's folder as it was before the first setup.
  DeleteFileA((at.Plugins + "\\plugins.ini").c_str());
  RemoveDirectoryA(at.Plugins.c_str());
  RemoveDirectoryA(at.Host.c_str());
  RemoveDirectoryA(at.HostParent.c_str());
}

// A stand-in for ADO's registration of its _Connection interface where the machine has none, so
// that a change to it shows; removed again with the object.
class AdoInterfaceKeys {
 public:
  AdoInterfaceKeys() : seeded_(!MachineKeyExists(kAdoConnectionKey)) {
    if (seeded_) {
      SetMachineString(kAdoConnectionKey, "", "_Connection");
      SetMachineString(kAdoConnectionKey + "\\ProxyStubClsid32", "", "{00020424-0000-0000-C000-000000000046}");
      SetMachineString(kAdoConnectionKey + "\\TypeLib", "", "{2A75196C-D9EB-4129-B803-931327F72D5C}");
    }
  }
  ~AdoInterfaceKeys() {
    if (seeded_) RegDeleteTreeA(HKEY_LOCAL_MACHINE, kAdoConnectionKey.c_str());
  }
  std::string Snapshot() const { return KeySnapshot(kAdoConnectionKey); }

 private:
  bool seeded_;
};

TEST_F(Setup, TheHostsOwnQXConnRegistrationComesBackAndAdosInterfaceIsNeverTouched) {
  const Layout at;
  const AdoInterfaceKeys ado;
  const std::string adoBefore = ado.Snapshot();
  ASSERT_FALSE(adoBefore.empty());

  // The host registered its own QXConn (the same class) from its own folder.
  const std::string hostConnFolder = WorkFolder() + "\\HostOwn";
  CreateDirectoryA(hostConnFolder.c_str(), nullptr);
  const std::string hostConn = hostConnFolder + "\\QXConn.dll";
  ASSERT_TRUE(CopyFileA((ProgramFolder() + "\\QXConn.dll").c_str(), hostConn.c_str(), FALSE));
  ASSERT_EQ(RunToEnd("regsvr32.exe /s " + Quoted(hostConn)).ExitCode, 0u);
  const std::string classKey = kClasses + "CLSID\\" + kServers[0].Clsid;
  const auto hostRegistration = [&] {
    return KeySnapshot(classKey) + KeySnapshot(kClasses + "QXConn.Conn") + KeySnapshot(kClasses + "QXConn.Conn.1") +
           KeySnapshot(kClasses + "TypeLib\\" + kServers[0].TypeLib);
  };
  const std::string before = hostRegistration();
  ASSERT_EQ(MachineString(classKey + "\\InprocServer32").value_or("?"), hostConn);

  // A setup that fails after registering our QXConn puts the host's registration back.
  EXPECT_EQ(Install(QX_FAILING_SETUP), 3u) << lastLog;
  EXPECT_NE(lastLog.find("Restored the registration saved in"), std::string::npos) << lastLog;
  EXPECT_EQ(hostRegistration(), before) << lastLog;
  EXPECT_FALSE(FolderExists(at.Plugin));

  ASSERT_EQ(Install(QX_SETUP_PROGRAM), 0u) << lastLog;
  EXPECT_NE(lastLog.find("Saved the registration of the host's own QXConn"), std::string::npos) << lastLog;
  ExpectRegistered(at);
  EXPECT_EQ(ado.Snapshot(), adoBefore) << "after the install";

  ASSERT_EQ(Uninstall(), 0u) << lastLog;
  EXPECT_EQ(hostRegistration(), before) << lastLog;
  EXPECT_EQ(MachineString(classKey + "\\InprocServer32").value_or("?"), hostConn);
  EXPECT_EQ(ado.Snapshot(), adoBefore) << "after the uninstall";
  EXPECT_FALSE(FolderExists(at.Plugin));
  EXPECT_FALSE(FolderExists(at.SharedParent));
  const std::string probe = WorkFolder() + "\\create_conn.vbs";
  ASSERT_TRUE(WriteFile(probe, "Set c = CreateObject(\"QXConn.Conn\")\r\nWScript.Echo \"created\"\r\n"));
  EXPECT_EQ(LastLine(Script(probe).Output), "created") << "the host's QXConn works again";

  RunToEnd("regsvr32.exe /s /u " + Quoted(hostConn));
  DeleteFileA(hostConn.c_str());
  RemoveDirectoryA(hostConnFolder.c_str());
}

TEST_F(Setup, ADefaultInstallHasNoSimulatedSensorAndAFileInUseEndsTheUninstallKeepingTheEntry) {
  const Layout at;
  ASSERT_EQ(Install(QX_SETUP_PROGRAM), 0u) << lastLog;
  // A practice's installation: no integrator's kit, so no simulated sensor anywhere.
  for (const auto& f : at.KitFiles()) EXPECT_FALSE(FileExists(f)) << f;
  EXPECT_FALSE(FileExists(at.Plugin + "\\TKRUSBSim.dll"));
  EXPECT_FALSE(FolderExists(at.Kit));
  EXPECT_NE(lastLog.find("Plug-in folder permissions: inherited from Program Files."), std::string::npos) << lastLog;
  // The plug-in's sensor library, and the TWAIN source an imaging program has open.
  for (const std::string& inUse : {at.Plugin + "\\TKRUSB.dll", at.Twain + "\\QRT4400X.ds"}) {
    SCOPED_TRACE(inUse);
    // Held open without write sharing, as a loaded library or a running program is.
    win::UniqueHandle held(
        CreateFileA(inUse.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    EXPECT_EQ(Uninstall(), 5u) << lastLog;
    EXPECT_NE(lastLog.find(inUse + " is in use; nothing was removed"), std::string::npos) << lastLog;
    EXPECT_TRUE(MachineKeyExists(kUninstallKey));
    for (const auto& f : at.Files()) EXPECT_TRUE(FileExists(f)) << f;
    ExpectRegistered(at);
  }
  ASSERT_EQ(Uninstall(), 0u) << lastLog;
  ExpectNothingOfOursRemains(at);
}

// /NOTWAIN leaves the TWAIN source out; an upgrade keeps the choice until /TWAIN asks for the
// source, and a later /NOTWAIN takes it away again.
TEST_F(Setup, NoTwainLeavesTheSourceOutAndAnUpgradeKeepsThatChoice) {
  const Layout at;
  ASSERT_EQ(Install(QX_PREVIOUS_SETUP, "/NOTWAIN"), 0u) << lastLog;
  EXPECT_TRUE(FileExists(at.Plugin + "\\QRT4400XPlugin.exe"));
  EXPECT_FALSE(FolderExists(at.Twain)) << lastLog;

  ASSERT_EQ(Install(QX_SETUP_PROGRAM), 0u) << lastLog;
  EXPECT_NE(lastLog.find("The TWAIN source stays out"), std::string::npos) << lastLog;
  EXPECT_FALSE(FolderExists(at.Twain)) << lastLog;

  ASSERT_EQ(Install(QX_SETUP_PROGRAM, "/TWAIN"), 0u) << lastLog;
  EXPECT_TRUE(FileExists(at.Twain + "\\QRT4400X.ds")) << lastLog;

  ASSERT_EQ(Install(QX_SETUP_PROGRAM, "/NOTWAIN"), 0u) << lastLog;
  EXPECT_NE(lastLog.find("Removed the TWAIN source"), std::string::npos) << lastLog;
  EXPECT_FALSE(FolderExists(at.Twain)) << lastLog;
  EXPECT_TRUE(FileExists(at.Plugin + "\\QRT4400XPlugin.exe"));

  ASSERT_EQ(Uninstall(), 0u) << lastLog;
  ExpectNothingOfOursRemains(at);
}

// An imaging program holds the TWAIN source open while an upgrade would replace it: the upgrade
// ends as for any file in use and puts back everything it had changed before it got there.
TEST_F(Setup, AnUpgradeFindingTheTwainSourceOpenEndsAndPutsTheFormerVersionBack) {
  const Layout at;
  ASSERT_EQ(Install(QX_PREVIOUS_SETUP), 0u) << lastLog;
  {
    win::UniqueHandle held(CreateFileA((at.Twain + "\\QRT4400X.ds").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    EXPECT_EQ(Install(QX_SETUP_PROGRAM), 5u) << lastLog;
    EXPECT_NE(lastLog.find("QRT4400X.ds is in use and cannot be replaced"), std::string::npos) << lastLog;
    EXPECT_NE(lastLog.find("Put back " + at.Plugin + "\\QRT4400XPlugin.exe"), std::string::npos) << lastLog;
    EXPECT_NE(lastLog.find("nothing of this run remains"), std::string::npos) << lastLog;
  }
  EXPECT_EQ(MachineString(kUninstallKey, "DisplayVersion").value_or("?"), QX_PREVIOUS_VERSION);
  for (const auto& f : at.Files()) EXPECT_TRUE(FileExists(f)) << f;
  ExpectRegistered(at);
  ASSERT_EQ(Uninstall(), 0u) << lastLog;
  ExpectNothingOfOursRemains(at);
}

// A host folder outside Program Files: the plug-in's folder gets its own permissions. Wine's
// icacls does not change them, so only the step and its success are seen here.
TEST_F(Setup, APluginFolderOutsideProgramFilesIsProtectedAndLangChoosesTheLanguage) {
  const std::string host = WorkFolder() + "\\Outside Host";
  ASSERT_EQ(Install(QX_SETUP_PROGRAM, "/HOSTDIR=" + Quoted(host) + " /LANG=de"), 0u) << lastLog;
  EXPECT_TRUE(FileExists(host + "\\plugins\\QRT4400X\\QRT4400XPlugin.exe"));
  EXPECT_EQ(MachineString(kUninstallKey, "Language").value_or("?"), "1031") << "/LANG=de";
  EXPECT_EQ(MachineString(kUninstallKey, "HelpLink").value_or("?"),
            host + "\\plugins\\QRT4400X\\QRT4400X Plugin_German.chm");
  EXPECT_NE(lastLog.find("Plug-in folder permissions: Administrators and SYSTEM full control, Users read & execute"),
            std::string::npos)
      << lastLog;
  ASSERT_EQ(Uninstall(), 0u) << lastLog;
  EXPECT_FALSE(FolderExists(host)) << "setup created it, so it goes again";
}

// A driver store as Windows keeps it, played by a stand-in pnputil for as long as the object
// lives: the INF folder's oem<n>.inf copies.
class DriverStore {
 public:
  // pnputil is one of the machine's own programs: on 64-bit Windows a 64-bit one, which the 32-bit
  // setup reaches only through Sysnative.
  DriverStore() : tool_(NativeSystemFolder() + "\\pnputil.exe"), inf_(ShellFolder(CSIDL_WINDOWS) + "\\INF\\") {
    installed_ = CopyFileA(QX_FAKE_PNPUTIL, tool_.c_str(), TRUE) != FALSE;
  }
  ~DriverStore() {
    if (installed_) DeleteFileA(tool_.c_str());
    for (const auto& name : added_) DeleteFileA((inf_ + name).c_str());
  }
  bool Ready() const { return installed_; }
  std::string Path(const std::string& name) const { return inf_ + name; }
  // A package of someone else's in the store.
  bool Put(const std::string& name, const std::string& text) {
    added_.push_back(name);
    return WriteFile(inf_ + name, text);
  }
  void Forget(const std::string& name) { added_.push_back(name); }

 private:
  std::string tool_, inf_;
  bool installed_ = false;
  std::vector<std::string> added_;
};

TEST_F(Setup, OnlyTheDriverPackageThisSetupAddedLeavesTheDriverStore) {
  DriverStore store;
  ASSERT_TRUE(store.Ready());
  // Another maker's package for the same device, in the store before: not ours to remove.
  const std::string theirs =
      "[Version]\r\nSignature=\"$Windows NT$\"\r\n[Models]\r\n%Dev%=Other, " QX_SENSOR_HWID "\r\n";
  ASSERT_TRUE(store.Put("oem0.inf", theirs));
  store.Forget("oem1.inf");

  ASSERT_EQ(Install(QX_SETUP_PROGRAM), 0u) << lastLog;
  EXPECT_NE(lastLog.find("Driver package added to the driver store as oem1.inf"), std::string::npos) << lastLog;
  EXPECT_TRUE(FileExists(store.Path("oem1.inf")));
  EXPECT_EQ(MachineString(kUninstallKey, "DriverPackages").value_or("?"), "oem1.inf|");

  ASSERT_EQ(Uninstall(), 0u) << lastLog;
  EXPECT_FALSE(FileExists(store.Path("oem1.inf"))) << lastLog;
  EXPECT_EQ(ReadFile(store.Path("oem0.inf")), theirs) << lastLog;
}

TEST_F(Setup, ASharedLibraryThatAnotherInstallationCountsStays) {
  const Layout at;
  const std::string link = at.Shared + "\\QXLink.dll";
  ASSERT_TRUE(SetMachineDword(kSharedDlls, link, 1));
  ASSERT_EQ(Install(QX_SETUP_PROGRAM), 0u) << lastLog;
  EXPECT_EQ(MachineDword(kSharedDlls, link).value_or(0), 2u);
  ASSERT_EQ(Uninstall(), 0u) << lastLog;
  EXPECT_EQ(MachineDword(kSharedDlls, link).value_or(0), 1u);
  EXPECT_TRUE(FileExists(link));
  EXPECT_EQ(MachineString(kClasses + "CLSID\\" + kServers[1].Clsid + "\\InprocServer32").value_or("?"), link);
  EXPECT_FALSE(FileExists(at.Shared + "\\QXConn.dll"));
  EXPECT_FALSE(MachineDword(kSharedDlls, at.Shared + "\\QXConn.dll"));

  RunToEnd("regsvr32.exe /s /u " + Quoted(link));
  DeleteFileA(link.c_str());
  win::UniqueKey k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSharedDlls.c_str(), 0, KEY_SET_VALUE | KEY_WOW64_32KEY, k.Put()) ==
      ERROR_SUCCESS) {
    RegDeleteValueA(k.Get(), link.c_str());
  }
  RemoveDirectoryA(at.Shared.c_str());
  RemoveDirectoryA(at.SharedParent.c_str());
}

}  // namespace
}  // namespace qx::setup_test
