/*
 * Works out which host product the library runs under, then loads its key, executable, version and
 * language. LoadHost first calls DetectHostNames, which fills an empty company or application from
 * the plugins.ini next to the library, then from the plugins.ini one folder up, then from a
 * registry probe of the known products, and finally from fixed defaults. The host key built from
 * the result is the root of every later registry read in LoadHost. DataFolderCompany maps a
 * company name for use in the shared data folder's name.
 */
#include "conn/host_prefs.h"

#include <cctype>

#include "conn/db_settings.h"

namespace qx::conn {

namespace {

using registry::SettingsRegistry;

struct KnownHost {
  const char* Company;
  const char* Application;
};

// Probe while the company is unknown, and while the application is unknown.
const KnownHost kCompanyProbe[] = {{"Velmar Data AB", "Quendrix 3"},
                                   {"Quendrix AB", "Quendrix 3"},
                                   {"Pellwick Imaging", "Olvex Dental Enterprise Viewer 3"},
                                   {"Brennic", "Pixmora 3"},
                                   {"Velmar data AB", "Corvane 3"}};
const KnownHost kApplicationProbe[] = {{"Velmar Data AB", "Quendrix 3"},
                                       {"Velmar Data AB", "Corvane 3"},
                                       {"Quendrix AB", "Quendrix 3"},
                                       {"Quendrix AB", "Corvane 3"},
                                       {"Pellwick Imaging", "Olvex Dental Enterprise Viewer 3"},
                                       {"Brennic", "Pixmora 3"}};

std::string ParentFolder(const std::string& folder) {
  std::size_t slash = folder.find_last_of('\\');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

template <std::size_t N>
const KnownHost* Probe(const KnownHost (&order)[N], const SettingsRegistry& reg) {
  // The first entry in table order whose product key holds a non-empty path value wins. For
  // example, when both the first and the third entries' keys hold a path, the first is chosen.
  for (const KnownHost& host : order) {
    std::string key = std::string("SOFTWARE\\") + host.Company + "\\" + host.Application;
    if (!reg.ReadRegistrySetting(key, PathValueName(host.Application), false, true).empty()) {
      return &host;
    }
  }
  return nullptr;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::string PathValueName(const std::string& application) {
  if (application == "Quendrix 3") return "QuendrixPath";
  if (application == "Olvex Dental Enterprise Viewer 3") return "OlvexViewPath";
  if (application == "Corvane 3") return "CorvanePath";
  if (application == "Pixmora 3") return "PixmoraPath";
  return {};
}

void DetectHostNames(HostState& host, HostEnvironment& env, registry::RegistryBackend& backend) {
  SettingsRegistry reg(backend, registry::kConnReader, "");
  const std::string folder = env.ModuleFolder();
  const std::string ownIni = folder + "\\plugins\\plugins.ini";
  // A module folder without a backslash gives a parent INI path of just "\plugins.ini".
  const std::string parentIni = ParentFolder(folder) + "\\plugins.ini";

  if (host.Company.empty()) {
    host.Company = env.ReadIni("Settings", "Company", ownIni);
    if (host.Company.empty()) {
      host.Company = env.ReadIni("Settings", "Company", parentIni);
      // Company and application are taken from the same file, so the pair comes from one source.
      if (!host.Company.empty()) host.Application = env.ReadIni("Settings", "HostApp", parentIni);
    } else {
      host.Application = env.ReadIni("Settings", "HostApp", ownIni);
    }
    if (host.Company.empty()) {
      if (const KnownHost* hit = Probe(kCompanyProbe, reg)) {
        host.Company = hit->Company;
        host.Application = hit->Application;
      } else {
        // The application is still empty here, so the branch below fills it and may replace this
        // default company.
        host.Company = "Velmar Data AB";
      }
    }
  }
  if (host.Application.empty()) {
    host.Application = env.ReadIni("Settings", "HostApp", ownIni);
    // Whichever file gives the application also gives the company, replacing any company that was
    // set before.
    if (host.Application.empty()) {
      host.Application = env.ReadIni("Settings", "HostApp", parentIni);
      if (!host.Application.empty()) host.Company = env.ReadIni("Settings", "Company", parentIni);
    } else {
      host.Company = env.ReadIni("Settings", "Company", ownIni);
    }
    if (host.Application.empty()) {
      if (const KnownHost* hit = Probe(kApplicationProbe, reg)) {
        host.Company = hit->Company;
        host.Application = hit->Application;
      } else {
        host.Application = "Quendrix 3";
      }
    }
  }
}

FileVersionParts ParseFileVersion(const std::string& version) {
  FileVersionParts parts;
  std::size_t first = version.find('.');
  if (first == std::string::npos) {
    parts.Major = ToInt16(version);
    return parts;
  }
  parts.Major = ToInt16(version.substr(0, first));
  std::size_t second = version.find('.', first + 1);
  // Without a second dot, the minor part runs to the end of the text. "3.1" gives 3 and 1, and
  // since the last dot is also the first, its revision is 1 too.
  parts.Minor =
      ToInt16(version.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
  parts.Revision = ToInt16(version.substr(version.rfind('.') + 1));
  return parts;
}

void LoadHost(HostState& host, HostEnvironment& env, registry::RegistryBackend& backend) {
  DetectHostNames(host, env, backend);
  host.HostKey = "Software\\" + host.Company + "\\" + host.Application;
  SettingsRegistry reg(backend, registry::kConnReader, host.HostKey);

  // Clearing these first keeps values from an earlier load from surviving when the path lookup
  // finds nothing.
  host.ExecutablePath.clear();
  host.Executable.clear();
  host.HostFolder.clear();
  host.Major = host.Minor = host.Revision = 0;
  const std::string valueName = PathValueName(host.Application);
  // An empty sub-key reads the path value from the host key itself.
  if (!valueName.empty()) host.ExecutablePath = reg.ReadRegistrySetting("", valueName, false);
  if (!host.ExecutablePath.empty()) {
    std::size_t slash = host.ExecutablePath.find_last_of('\\');
    // A path without a backslash is taken as the file name alone, with an empty host folder.
    host.Executable = slash == std::string::npos ? host.ExecutablePath : host.ExecutablePath.substr(slash + 1);
    host.HostFolder = slash == std::string::npos ? std::string() : host.ExecutablePath.substr(0, slash);
    FileVersionParts v = ParseFileVersion(env.FileVersion(host.ExecutablePath));
    host.Major = v.Major;
    host.Minor = v.Minor;
    host.Revision = v.Revision;
  }

  host.Language = reg.ReadRegistrySetting("Preferrences", "Language");
  // Retried with the third argument false, with "English" as the last default.
  if (host.Language.empty()) host.Language = reg.ReadRegistrySetting("Preferrences", "Language", false);
  if (host.Language.empty()) host.Language = "English";
}

std::string DataFolderCompany(const std::string& company) {
  const std::string from = "velmar data ab";
  std::string lower = Lower(company);
  std::string out;
  std::size_t i = 0;
  // Positions found in the lowered copy also index the original, since lowering never changes the
  // length. Text around each match keeps its case; for example, "VELMAR DATA AB Nordic" gives
  // "Quendrix AB Nordic".
  for (std::size_t at = lower.find(from); at != std::string::npos; at = lower.find(from, i)) {
    out += company.substr(i, at - i) + "Quendrix AB";
    i = at + from.size();
  }
  return out + company.substr(i);
}

}  // namespace qx::conn
