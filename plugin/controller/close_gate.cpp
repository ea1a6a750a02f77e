/*
 * Decides whether a close may go ahead. Request moves an open gate to marked unless a busy
 * activation refuses it or a running stop defers it, and BeginUnload moves a marked gate to
 * unloading once.
 */
#include "plugin/controller/close_gate.h"

namespace qx {

const char* CloseAnswerName(CloseAnswer answer) {
  switch (answer) {
    case CloseAnswer::Refused: return "Refused";
    case CloseAnswer::Deferred: return "Deferred";
    case CloseAnswer::Marked: return "Marked";
  }
  return "Unknown";
}

CloseAnswer CloseGate::Request(bool activationBusy, bool stopRunning, bool forced) {
  // A gate already marked or unloading answers Marked to any request, forced or not.
  if (state_ != State::Open) return CloseAnswer::Marked;
  if (!forced) {
    if (activationBusy) return CloseAnswer::Refused;
    if (stopRunning) return CloseAnswer::Deferred;
  }
  state_ = State::Marked;
  return CloseAnswer::Marked;
}

bool CloseGate::BeginUnload() {
  if (state_ != State::Marked) return false;
  state_ = State::Unloading;
  return true;
}

}  // namespace qx
