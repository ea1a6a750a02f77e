# (win32 tests come next)
