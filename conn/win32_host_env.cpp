/*
 * Gives host detection its view of the Windows machine. INI reads go to the registry helper,
 * ModuleFolder asks the loader for the path of the module handle given at construction and drops
 * the file name, and FileVersion turns a file's fixed version resource into dotted text.
 * ModuleFolder and FileVersion return an empty string whenever the information cannot be had.
 */
#include "conn/win32_host_env.h"

#include <vector>

#include "common/registry/win32_registry.h"

namespace qx::conn {

std::string Win32HostEnvironment::ReadIni(const std::string& section, const std::string& key, const std::string& file) {
  return registry::ReadIniValue(section, key, file);
}

std::string Win32HostEnvironment::ModuleFolder() {
  std::vector<char> path(MAX_PATH);
  // A full buffer means the path was cut short, so the buffer doubles from MAX_PATH until a call
  // with at least 32768 characters still fills it.
  for (;;) {
    DWORD n = GetModuleFileNameA(module_, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      std::string full(path.data(), n);
      std::size_t slash = full.find_last_of('\\');
      // A path without a backslash gives an empty folder.
      return slash == std::string::npos ? std::string() : full.substr(0, slash);
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

std::string Win32HostEnvironment::FileVersion(const std::string& path) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (size == 0) return {};
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return {};
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  // The root block must hold a whole fixed-info structure with its standard signature before its
  // fields are trusted.
  if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info ||
      length < sizeof(VS_FIXEDFILEINFO) || info->dwSignature != 0xFEEF04BD) {
    return {};
  }
  // Four 16-bit parts, high word first, so MS 0x00030001 and LS 0x000204AF give "3.1.2.1199".
  return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

}  // namespace qx::conn
