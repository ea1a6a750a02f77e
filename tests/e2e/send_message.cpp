// send_message HWND MESSAGE: sends one window message from a process of its own, as another
// program would, and waits for it to be handled. Exit code 0 when it was delivered.
#include <windows.h>

#include <cstdint>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(std::strtoul(argv[1], nullptr, 10)));
  const UINT message = static_cast<UINT>(std::strtoul(argv[2], nullptr, 10));
  DWORD_PTR answer = 0;
  return SendMessageTimeoutA(window, message, 0, 0, SMTO_NORMAL, 60000, &answer) ? 0 : 1;
}
