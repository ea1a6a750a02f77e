// Every program the kit ships carries an application manifest (resource 1 of type RT_MANIFEST)
// that asks for the right execution level, Common Controls 6, per-monitor DPI awareness and names
// Windows 7 to 11; the plug-in and the setup program carry the kit's icon.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/win/handles.h"
#include "tests/installer/machine.h"

namespace qx::setup_test {
namespace {

// Loads the file only for reading its resources, so none of its code runs. The returned
// win::UniqueModule is empty when loading fails, and the tests then report GetLastError.
win::UniqueModule LoadAsData(const std::string& path) {
  return win::UniqueModule(
      LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
}

// The bytes of one resource, empty when the module has none.
std::string ResourceBytes(HMODULE module, LPCSTR type, LPCSTR name) {
  // FindResourceA takes the name before the type, the reverse of this function's parameters. The
  // bytes are copied into a std::string. A resource that exists but cannot be loaded or locked
  // also gives an empty string.
  HRSRC found = FindResourceA(module, name, type);
  if (!found) return {};
  HGLOBAL loaded = LoadResource(module, found);
  const DWORD size = SizeofResource(module, found);
  const char* data = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  return data ? std::string(data, size) : std::string();
}

// Every start tag "<name ...>" (a namespace prefix allowed) of the document.
std::vector<std::string> StartTags(const std::string& xml, const std::string& name) {
  std::vector<std::string> tags;
  // Each '<' starts a candidate tag whose text runs to the next '>'. A '<' with no later '>' ends
  // the scan. For "<asmv3:dpiAware>" the tag text is "asmv3:dpiAware" and the bare name is
  // "dpiAware".
  for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
    const size_t end = xml.find('>', at);
    if (end == std::string::npos) break;
    std::string tag = xml.substr(at + 1, end - at - 1);
    // The name stops at the first blank or '/'. So an end tag such as "</dpiAware>" yields an
    // empty name and never matches, while "<x/>" still yields "x".
    std::string tagName = tag.substr(0, tag.find_first_of(" \t\r\n/"));
    // Only the part after the first ':' is compared, so prefixed and unprefixed spellings count
    // alike.
    tagName = tagName.substr(tagName.find(':') == std::string::npos ? 0 : tagName.find(':') + 1);
    if (tagName == name) tags.push_back(tag);
  }
  return tags;
}

// Returns the value of attribute `name` in one tag's text. It is empty when the attribute is
// absent or its closing quote is missing. Double-quoted values are searched first, then
// single-quoted ones.
std::string Attribute(const std::string& tag, const std::string& name) {
  for (const char quote : {'"', '\''}) {
    for (size_t at = tag.find(name + "=" + quote); at != std::string::npos; at = tag.find(name + "=" + quote, at + 1)) {
      // The match must start the tag text or follow a blank, so a search for "level" skips
      // "xlevel=" and keeps looking.
      if (at > 0 && !isspace(static_cast<unsigned char>(tag[at - 1]))) continue;
      // Skips the name, the '=' and the opening quote. In level="asInvoker", "level" has 5
      // characters, so the value starts 7 characters after the match and ends at the next quote,
      // giving asInvoker.
      const size_t start = at + name.size() + 2;
      const size_t end = tag.find(quote, start);
      if (end != std::string::npos) return tag.substr(start, end - start);
    }
  }
  return {};
}

// The text of the first element called `name`, blanks around it removed.
std::string ElementText(const std::string& xml, const std::string& name) {
  for (size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
    const size_t end = xml.find('>', at);
    if (end == std::string::npos) break;
    std::string tagName = xml.substr(at + 1, end - at - 1);
    tagName = tagName.substr(0, tagName.find_first_of(" \t\r\n/"));
    tagName = tagName.substr(tagName.find(':') == std::string::npos ? 0 : tagName.find(':') + 1);
    // Self-closing elements such as "<dpiAware/>" have no text and are passed over, so the search
    // goes on to a later element of that name.
    if (tagName != name || xml[end - 1] == '/') continue;
    const size_t close = xml.find('<', end);
    // The text is everything up to the next '<'. With no later '<' it is empty.
    std::string text = xml.substr(end + 1, close == std::string::npos ? 0 : close - end - 1);
    // Trims blanks, so " true/pm \r\n" becomes "true/pm". Text of blanks only becomes empty: the
    // first erase clears it and the second then erases from position 0.
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    return text;
  }
  return {};
}

// Windows 7, 8, 8.1 and 10 (which 11 shares).
const char* const kSupportedOs[] = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                                    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"};

// One shipped program and the manifest and icon values it must carry. Level and DpiAware point at
// string literals.
struct Program {
  std::string Path;
  const char* Level;     // requestedExecutionLevel
  const char* DpiAware;  // what the older dpiAware element says
  bool Icon;             // carries the kit's icon
};

std::vector<Program> ShippedPrograms() {
  // Three programs sit in the program folder. The setup program and uninstaller paths come from
  // macros instead.
  const std::string bin = ProgramFolder() + "\\";
  return {
      {bin + "QRT4400XPlugin.exe", "asInvoker", "true/pm", true},
      {bin + "qxhost.exe", "asInvoker", "true/pm", false},
      {bin + "traceview.exe", "asInvoker", "true/pm", false},
      // NSIS writes "true" for dpiAware; its dpiAwareness names PerMonitorV2 first.
      {QX_SETUP_PROGRAM, "requireAdministrator", "true", true},
      {QX_UNINSTALLER, "requireAdministrator", "true", true},
  };
}

TEST(Manifests, EveryShippedProgramAsksForItsLevelControlsDpiAndSystems) {
  for (const auto& program : ShippedPrograms()) {
    SCOPED_TRACE(program.Path);
    auto module = LoadAsData(program.Path);
    ASSERT_TRUE(module) << GetLastError();
    // Type 24 is RT_MANIFEST, and name 1 is the manifest id the loader reads for an executable.
    const std::string xml = ResourceBytes(module.Get(), MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1));
    ASSERT_FALSE(xml.empty()) << "no manifest (RT_MANIFEST 1)";

    const auto levels = StartTags(xml, "requestedExecutionLevel");
    // Exactly one execution level request is allowed. An ASSERT here ends the whole test, so the
    // remaining programs are not checked.
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(Attribute(levels[0], "level"), program.Level);

    const auto identities = StartTags(xml, "assemblyIdentity");
    // Passes when any assemblyIdentity carries all three Common Controls values. The program's own
    // identity and other dependencies may sit beside it.
    EXPECT_TRUE(std::any_of(identities.begin(), identities.end(), [](const std::string& tag) {
      return Attribute(tag, "name") == "Microsoft.Windows.Common-Controls" && Attribute(tag, "version") == "6.0.0.0" &&
             Attribute(tag, "publicKeyToken") == "6595b64144ccf1df";
    })) << xml;

    EXPECT_EQ(ElementText(xml, "dpiAware"), program.DpiAware);
    // rfind at position 0 is a prefix test: "PerMonitorV2, PerMonitor" passes, while "PerMonitor"
    // or empty text fails.
    EXPECT_EQ(ElementText(xml, "dpiAwareness").rfind("PerMonitorV2", 0), 0u) << ElementText(xml, "dpiAwareness");

    std::vector<std::string> systems;
    // A supportedOS tag without an Id contributes an empty string, which matches none of the
    // required ids.
    for (const auto& tag : StartTags(xml, "supportedOS")) systems.push_back(Attribute(tag, "Id"));
    for (const char* id : kSupportedOs) {
      // Only presence is checked. Extra supportedOS entries are allowed, and each missing id is
      // reported on its own.
      EXPECT_NE(std::find(systems.begin(), systems.end(), id), systems.end()) << "missing supportedOS " << id;
    }
  }
}

// One icon image, identified by its size byte and holding its image bytes. Module and file images
// are matched by Size, then compared by Bytes.
struct IconImage {
  int Size = 0;  // width = height in pixels (0 stands for 256)
  std::string Bytes;
};

// Reads a little-endian 16-bit value, so bytes 0x03 0x00 give 3. The caller must keep at + 1
// inside data.
int Word(const std::string& data, size_t at) {
  return static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1]) << 8;
}
// Combines two Words into a little-endian 32-bit value. The caller must keep four bytes available
// from at.
size_t Dword(const std::string& data, size_t at) {
  return static_cast<size_t>(Word(data, at)) | static_cast<size_t>(Word(data, at + 2)) << 16;
}

// Enumeration callback. It stores the first name if it is an integer id, null otherwise, and
// returns FALSE so enumeration stops after that first name.
BOOL CALLBACK TakeFirstName(HMODULE, LPCSTR, LPSTR name, LONG_PTR param) {
  *reinterpret_cast<LPSTR*>(param) = IS_INTRESOURCE(name) ? name : nullptr;
  return FALSE;
}

// The images of the first icon group of a module: GRPICONDIR (reserved, type, count), then
// 14-byte entries (width, height, ..., the RT_ICON number at offset 12).
std::vector<IconImage> FirstIconGroup(HMODULE module) {
  LPSTR first = nullptr;
  // Type 14 is RT_GROUP_ICON. The return value is ignored because stopping early also returns
  // FALSE. `first` stays null when the module has no icon group.
  EnumResourceNamesA(module, MAKEINTRESOURCEA(14), &TakeFirstName, reinterpret_cast<LONG_PTR>(&first));
  std::vector<IconImage> images;
  if (!first) return images;
  const std::string group = ResourceBytes(module, MAKEINTRESOURCEA(14), first);
  // The count sits at offset 4, after the reserved and type words. A group shorter than 6 bytes is
  // treated as empty.
  const int count = group.size() >= 6 ? Word(group, 4) : 0;
  // Stops at the count or at the first entry that would run past the data. A 34-byte group holds
  // at most two entries (6 + 2 × 14).
  for (int i = 0; i < count && 6 + 14 * static_cast<size_t>(i + 1) <= group.size(); ++i) {
    const size_t entry = 6 + 14 * i;
    const int id = Word(group, entry + 12);
    // Byte 0 of the entry is the width. The image bytes come from the RT_ICON (type 3) resource
    // named by the entry's id, and are empty when that resource is missing.
    images.push_back(
        {static_cast<unsigned char>(group[entry]), ResourceBytes(module, MAKEINTRESOURCEA(3), MAKEINTRESOURCEA(id))});
  }
  return images;
}

// The images of an .ico file: ICONDIR, then 16-byte entries (width, ..., size at 8, offset at 12).
std::vector<IconImage> IconFile(const std::string& path) {
  const std::string data = ReadFile(path);
  std::vector<IconImage> images;
  // The header has the same layout as the group resource: count at offset 4, entries from offset
  // 6.
  const int count = data.size() >= 6 ? Word(data, 4) : 0;
  for (int i = 0; i < count && 6 + 16 * static_cast<size_t>(i + 1) <= data.size(); ++i) {
    const size_t entry = 6 + 16 * i;
    const size_t size = Dword(data, entry + 8), offset = Dword(data, entry + 12);
    // Written as a subtraction so offset + size cannot wrap. An entry pointing past the end, or
    // claiming more bytes than remain, is skipped rather than cut.
    if (offset > data.size() || size > data.size() - offset) continue;
    images.push_back({static_cast<unsigned char>(data[entry]), data.substr(offset, size)});
  }
  return images;
}

TEST(Manifests, ThePlugInAndTheSetupProgramCarryTheKitsIcon) {
  const auto kitIcon = IconFile(QX_ICON);
  // The kit icon must hold exactly three images. Each one is then looked up by size in the
  // program's first icon group.
  ASSERT_EQ(kitIcon.size(), 3u) << QX_ICON;
  for (const auto& program : ShippedPrograms()) {
    if (!program.Icon) continue;
    SCOPED_TRACE(program.Path);
    auto module = LoadAsData(program.Path);
    ASSERT_TRUE(module);
    const auto images = FirstIconGroup(module.Get());
    for (const auto& expected : kitIcon) {
      SCOPED_TRACE(std::to_string(expected.Size) + " px");
      const auto found = std::find_if(images.begin(), images.end(),
                                      [&](const IconImage& image) { return image.Size == expected.Size; });
      ASSERT_NE(found, images.end());
      // The RT_ICON data must equal the .ico image byte for byte. A group with extra sizes still
      // passes.
      EXPECT_TRUE(found->Bytes == expected.Bytes) << "not the kit's icon";
    }
  }
}

}  // namespace
}  // namespace qx::setup_test
