// libFuzzer target: the settings load over any plugins.ini and registry texts. Each line of the
// input answers the next INI or registry read (its first byte picks absent, a string, a
// multi-string or another value type); the number readers also see every line on their own.
// The settings that come out must keep the rules the rest of the program relies on.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/registry/settings_registry.h"
#include "plugin/config/settings.h"
#include "plugin/config/setup_rules.h"

namespace {

using qx::registry::RawValue;
using qx::registry::Root;
using qx::registry::ValueType;
using qx::registry::WriteResult;

class Answers {
 public:
  explicit Answers(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  // The next line, or nothing when the input is used up or says "absent".
  std::optional<RawValue> Next() {
    if (next_ >= lines_.size()) return std::nullopt;
    const std::string& line = lines_[next_++];
    if (line.empty()) return std::nullopt;
    RawValue v;
    switch (static_cast<unsigned char>(line[0]) % 4) {
      case 0: return std::nullopt;
      case 1: v.Type = ValueType::String; break;
      case 2: v.Type = ValueType::MultiString; break;
      default: v.Type = ValueType::Other; break;
    }
    v.Bytes = line.substr(1);
    return v;
  }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
};

class FuzzRegistry : public qx::registry::RegistryBackend {
 public:
  explicit FuzzRegistry(Answers& answers) : answers_(answers) {}
  std::optional<RawValue> Query(Root, const std::string&, const std::string&, std::size_t buffer) override {
    auto v = answers_.Next();
    if (v && buffer != qx::registry::kAnyLength && v->Bytes.size() + 1 > buffer) return std::nullopt;
    return v;
  }
  WriteResult CreateAndWrite(Root, const std::string&, const std::string*, const std::string&) override {
    return WriteResult::Written;
  }

 private:
  Answers& answers_;
};

class FuzzEnvironment : public qx::config::SettingsEnvironment {
 public:
  explicit FuzzEnvironment(Answers& answers) : answers_(answers) {}
  std::string ReadIni(const std::string&, const std::string&) override {
    auto v = answers_.Next();
    return v ? v->Bytes : std::string();
  }
  std::string HostCommonApplData() override { return "C:\\Data"; }
  std::string MachineCommonApplData() override { return "C:\\ProgramData"; }
  std::string TempFolder() override { return "C:\\Temp"; }
  std::string PrepareFolder(const std::string& path) override { return path; }
  bool FolderExists(const std::string& path) override { return path.size() % 2 == 0; }

 private:
  Answers& answers_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }

  for (const std::string& line : lines) {
    (void)qx::config::NumericValue(line);
    const float f = qx::config::FloatValue(line, 3.0f);
    if (!std::isfinite(f)) std::abort();
    const auto bits = qx::config::BitDepthOf(line);
    if (bits != 8 && bits != 12 && bits != 16) std::abort();
    (void)qx::config::NumericInput(line);
    (void)qx::registry::NormaliseSection(line);
  }

  Answers answers(lines);
  FuzzRegistry registry(answers);
  FuzzEnvironment env(answers);
  qx::config::PluginSettingsRecord s;
  (void)qx::config::LoadSettingsFrom(s, registry, env);
  if (s.Company.empty() || s.HostApp.empty() || s.Language.empty() || s.OEMName.empty() || s.DataFolder.empty())
    std::abort();
  if ((s.Visible != 0 && s.Visible != 1) || (s.Verbose != 0 && s.Verbose != 1) || s.AutoStart != 0) std::abort();
  if (s.BitDepth != 8 && s.BitDepth != 12 && s.BitDepth != 16) std::abort();
  if (!std::isfinite(s.TrimTop) || !std::isfinite(s.TrimBottom) || s.TrimTop < 0 || s.TrimBottom < 0) std::abort();
  if (s.ImageSendTimeout < 5 || s.ImageSendTimeout > 3600) std::abort();
  qx::config::SaveSettingsTo(s, registry);
  return 0;
}
