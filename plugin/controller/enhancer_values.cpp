/*
 * Gives the library a fixed list of parameter and value pairs for one device, one SetDeviceValue
 * call per pair in list order. Every pair of the shorter empty-values list also appears in the
 * defaults.
 */
#include "plugin/controller/enhancer_values.h"

#include <cstddef>

namespace qx {

namespace {

constexpr std::int32_t kDefaults[][2] = {{4, 0}, {17, 500}, {18, 3}, {16, 0}, {5, 0},  {3, 100},
                                         {8, 0}, {7, 0},    {0, 0},  {15, 3}, {14, 0}, {6, 0}};
constexpr std::int32_t kEmptyValues[][2] = {{4, 0}, {5, 0}, {3, 100}, {8, 0}, {7, 0}, {0, 0}, {6, 0}};

template <std::size_t N>
void SetValues(enhance::EnhancementLibrary& library, std::int32_t DeviceID, const std::int32_t (&pairs)[N][2]) {
  for (const auto& pair : pairs) library.SetDeviceValue(DeviceID, pair[0], pair[1]);
}

}  // namespace

// With defaultsNeeded the twelve default pairs are set, otherwise the seven empty-value pairs.
void AnswerEnhancerValues(enhance::EnhancementLibrary& library, std::int32_t DeviceID, bool defaultsNeeded) {
  if (defaultsNeeded)
    SetValues(library, DeviceID, kDefaults);
  else
    SetValues(library, DeviceID, kEmptyValues);
}

}  // namespace qx
