/*
 * Names the exception being handled by rethrowing it and matching its type, most specific first.
 */
#include "plugin/controller/handler_error.h"

#include <exception>
#include <new>

#include "plugin/protocol/xray_ifc.h"

namespace qx {

HandlerError CurrentHandlerError() {
  try {
    // Needs an active exception; outside a catch block this terminates.
    throw;
  } catch (const XrayIfcError& e) {
    return {e.Number(), e.what()};
  } catch (const std::bad_alloc&) {
    return {7, "Out of memory"};
  } catch (const std::exception& e) {
    return {5, e.what()};
  } catch (...) {
    return {5, "Unexpected error"};
  }
}

}  // namespace qx
