// A stand-in for the system's pnputil.exe in the installer test's Wine prefix, which has none: it
// keeps a driver store of INF copies named oem<n>.inf in %WINDIR%\INF, as Windows does.
//   pnputil -i -a FILE.inf   copies FILE into the store under the first free oem<n>.inf and
//                            prints "Published name: oem<n>.inf"
//   pnputil -d oem<n>.inf    removes that copy
// Exit code 0 when done, 1 otherwise.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string InfFolder() {
  char windows[MAX_PATH] = {};
  const UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return std::string(windows) + "\\INF\\";
}

int Add(const char* source) {
  const std::string folder = InfFolder();
  for (int n = 0; n < 1000; ++n) {
    const std::string name = "oem" + std::to_string(n) + ".inf";
    if (CopyFileA(source, (folder + name).c_str(), TRUE)) {
      std::printf("Published name: %s\n", name.c_str());
      return 0;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return 1;
  }
  return 1;
}

int Delete(const char* name) {
  // Only a plain oem<n>.inf name of the store.
  if (std::strncmp(name, "oem", 3) != 0 || std::strchr(name, '\\') || std::strchr(name, '/')) return 1;
  return DeleteFileA((InfFolder() + name).c_str()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "-i") == 0 && std::strcmp(argv[2], "-a") == 0) return Add(argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "-d") == 0) return Delete(argv[2]);
  std::printf("fake pnputil: unknown command\n");
  return 1;
}
