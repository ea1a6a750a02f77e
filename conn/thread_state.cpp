#include "conn/thread_state.h"

#include <windows.h>

#include <map>
#include <mutex>

namespace qx::conn {

namespace {

// Entries are only ever used by their own thread; the lock guards the map itself.
std::mutex& StatesLock() {
  static std::mutex lock;
  return lock;
}
std::map<DWORD, ConnThreadState>& States() {
  static std::map<DWORD, ConnThreadState> states;
  return states;
}

}  // namespace

ConnThreadState& CurrentThreadState() {
  std::lock_guard<std::mutex> guard(StatesLock());
  return States()[GetCurrentThreadId()];
}

}  // namespace qx::conn
