# The two DLLs; they land with the programs in the tree's bin folder.

add_library(TKRUSB SHARED tkrusb_exports.cpp winusb_entry.cpp winusb_backend.cpp TKRUSB.def)
target_link_libraries(TKRUSB PRIVATE tkr_core qx_win winusb setupapi)

# The simulation's remote control: its listening side in TKRUSBSim.dll, its sending side for
# tests and tools.
add_library(qx_sim_remote STATIC sim/sim_remote.cpp)
target_link_libraries(qx_sim_remote PUBLIC tkr_sim PRIVATE qx_win advapi32)

add_library(TKRUSBSim SHARED tkrusb_exports.cpp sim/sim_entry.cpp sim/TKRUSBSim.def)
target_link_libraries(TKRUSBSim PRIVATE qx_sim_remote tkr_sim)

set_target_properties(TKRUSB TKRUSBSim PROPERTIES PREFIX "")
# The sensor component loads the simulation only from the Kit folder below the program's own, as
# installed with the integrator's kit; the build puts a copy there for the programs in bin.
add_custom_command(TARGET TKRUSBSim POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Kit
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:TKRUSBSim> ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/Kit/
  VERBATIM)
qx_version_resource(TKRUSB DESCRIPTION "Sensor USB library")
qx_sign(TKRUSB)
qx_version_resource(TKRUSBSim DESCRIPTION "Sensor USB library over a simulated sensor")
qx_sign(TKRUSBSim)
