# The global-memory side of the image control, under Wine.
qx_add_test(image_memory_win32_test SOURCES image_memory_win32_test.cpp LIBS qx_image)
