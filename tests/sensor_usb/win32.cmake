# The two DLLs loaded by name under Wine, every export called through GetProcAddress.
qx_add_test(tkrusb_dll_test SOURCES dll_test.cpp LIBS tkr_core)
add_dependencies(tkrusb_dll_test TKRUSB TKRUSBSim)
