# The component as the plug-in gets it: over TKRUSBSim.dll, events through the message loop.
qx_add_test(sensor_component_win32_test SOURCES component_win32_test.cpp LIBS qx_sensor)
add_dependencies(sensor_component_win32_test TKRUSBSim TKRUSB)
