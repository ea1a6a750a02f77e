# The two DLLs; they land with the programs in the tree's bin folder.

add_library(TKRUSB SHARED tkrusb_exports.cpp winusb_entry.cpp winusb_backend.cpp TKRUSB.def)
target_link_libraries(TKRUSB PRIVATE tkr_core qx_win winusb setupapi)

# The simulation's remote control: its listening side in TKRUSBSim.dll, its sending side for
# tests and tools.
add_library(qx_sim_remote STATIC sim/sim_remote.cpp)
target_link_libraries(qx_sim_remote PUBLIC tkr_sim)

add_library(TKRUSBSim SHARED tkrusb_exports.cpp sim/sim_entry.cpp sim/TKRUSBSim.def)
target_link_libraries(TKRUSBSim PRIVATE qx_sim_remote tkr_sim)

set_target_properties(TKRUSB TKRUSBSim PROPERTIES PREFIX "")
qx_version_resource(TKRUSB DESCRIPTION "Sensor USB library")
qx_sign(TKRUSB)
qx_version_resource(TKRUSBSim DESCRIPTION "Sensor USB library over a simulated sensor")
qx_sign(TKRUSBSim)
