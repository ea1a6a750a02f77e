#pragma once
// The host names, settings and cached connections that all Conn objects of one thread share.
#include <memory>

#include "conn/conn_service.h"

namespace qx::conn {

// The calling thread's state, created on its first use. Each Conn object holds it while it
// lives, so an object that outlives its thread never sees it freed.
std::shared_ptr<ConnThreadState> CurrentThreadState();

// Lets go of the calling thread's state as the thread ends; a later thread that gets the same
// thread identifier starts with a state of its own.
void ReleaseThreadState();

}  // namespace qx::conn
