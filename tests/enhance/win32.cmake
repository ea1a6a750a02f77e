# QXEnhanc with global memory and the real registry, under Wine.
qx_add_test(QXEnhanc_win32_test SOURCES QXEnhanc_win32_test.cpp LIBS qx_enhance)
