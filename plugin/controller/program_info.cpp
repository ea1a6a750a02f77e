/*
 * Finds the running executable's path, splits it into folder and base name, then reads the file's
 * version resource for the version numbers and the product name. ReadProgramInfo returns what it
 * has gathered as soon as any version-resource step fails, so Folder and ExeName can be filled
 * while Version and ProductName keep their defaults.
 */
#include "plugin/controller/program_info.h"

#include <windows.h>

#include <vector>

namespace qx {

namespace {

// GetModuleFileNameA returns the buffer size when the path was cut short. The buffer then doubles:
// 260, 520, 1040 and so on up to 33280, where a still-cut path is returned as it is. A count of 0
// means failure and gives an empty string.
std::string ModulePath() {
  std::vector<char> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return std::string(buffer.data(), n);
    if (buffer.size() >= 32768) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

ProgramInfo ReadProgramInfo() {
  ProgramInfo info;
  const std::string path = ModulePath();
  // Either separator counts; with none, the whole path is the file name and Folder stays empty.
  const auto slash = path.find_last_of("\\/");
  info.Folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  // The suffix is matched without regard to case, and only on names longer than four characters,
  // so "Tool.EXE" becomes "Tool" while ".exe" stays as it is.
  if (file.size() > 4 && lstrcmpiA(file.c_str() + file.size() - 4, ".exe") == 0) file.resize(file.size() - 4);
  info.ExeName = file;

  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return info;
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return info;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  // The root block is the fixed file info; the length check rejects a block shorter than the
  // structure.
  if (VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &len) && fixed && len >= sizeof *fixed) {
    info.Version.Major = HIWORD(fixed->dwFileVersionMS);
    info.Version.Minor = LOWORD(fixed->dwFileVersionMS);
    info.Version.Revision = LOWORD(fixed->dwFileVersionLS);
  }
  struct Translation {
    WORD language;
    WORD codePage;
  };
  Translation* tr = nullptr;
  // Only the first language and code page pair is used to build the ProductName key.
  if (VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr), &len) && tr &&
      len >= sizeof *tr) {
    char key[64];
    wsprintfA(key, "\\StringFileInfo\\%04x%04x\\ProductName", tr->language, tr->codePage);
    char* value = nullptr;
    // The copy stops at the first zero or at the length VerQueryValueA reported, whichever comes
    // first.
    if (VerQueryValueA(data.data(), key, reinterpret_cast<void**>(&value), &len) && value && len > 0)
      info.ProductName.assign(value, strnlen(value, len));
  }
  return info;
}

}  // namespace qx
