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
std::map<DWORD, std::shared_ptr<ConnThreadState>>& States() {
  static std::map<DWORD, std::shared_ptr<ConnThreadState>> states;
  return states;
}

}  // namespace

std::shared_ptr<ConnThreadState> CurrentThreadState() {
  std::lock_guard<std::mutex> guard(StatesLock());
  std::shared_ptr<ConnThreadState>& state = States()[GetCurrentThreadId()];
  if (!state) state = std::make_shared<ConnThreadState>();
  return state;
}

void ReleaseThreadState() {
  std::shared_ptr<ConnThreadState> ending;
  {
    std::lock_guard<std::mutex> guard(StatesLock());
    const auto it = States().find(GetCurrentThreadId());
    if (it == States().end()) return;
    ending = std::move(it->second);
    States().erase(it);
  }
  // Freed here, outside the lock (or later, by the last Conn object that still holds it).
}

}  // namespace qx::conn
