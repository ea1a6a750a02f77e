# The component over the DLLs, with a message-only window for its events.
add_library(qx_sensor STATIC sensor_component_win32.cpp sensor_claim_win32.cpp)
target_link_libraries(qx_sensor PUBLIC qx_sensor_core qx_win)
