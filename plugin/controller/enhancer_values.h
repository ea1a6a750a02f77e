#pragma once
// The enhancement parameters a program gives the enhancement library when it asks for them: the
// defaults for a device that asks for defaults, and the values for a device with none stored.
// The plug-in and the TWAIN source answer alike, so both finish an image the same way.
#include <cstdint>

#include "outside/enhance/enhancement_library.h"

namespace qx {

void AnswerEnhancerValues(enhance::EnhancementLibrary& library, std::int32_t DeviceID, bool defaultsNeeded);

}  // namespace qx
