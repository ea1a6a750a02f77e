/*
 * Hands each thread its own LinkState, created on that thread's first call.
 */
#include "link/link_state.h"

namespace qx::link {

LinkState& ThreadLinkState() {
  static thread_local LinkState state;
  return state;
}

}  // namespace qx::link
