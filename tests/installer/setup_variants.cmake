# Builds the setup programs the installer test needs besides the real one (cmake -P):
#   previous  the same files with a lower version (QX_PREVIOUS_VERSION), to upgrade from
#   failing   the same version, but with a QXLink.dll whose registration fails
# Expects MAKENSIS, ARGS (the setup's makensis arguments, ';'-separated), SCRIPT, VERSION,
# PREVIOUS_VERSION, BIN, FAILING_DLL, OUT.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/failing-bin)
foreach(f QXConn.dll QxAccessControl.dll)
  file(COPY_FILE ${BIN}/${f} ${OUT}/failing-bin/${f})
endforeach()
file(COPY_FILE ${FAILING_DLL} ${OUT}/failing-bin/QXLink.dll)

foreach(variant previous failing)
  if(variant STREQUAL "previous")
    set(defines "-DQX_VERSION=${PREVIOUS_VERSION}" "-DQX_SHARED_BIN=${BIN}")
  else()
    set(defines "-DQX_VERSION=${VERSION}" "-DQX_SHARED_BIN=${OUT}/failing-bin")
  endif()
  execute_process(COMMAND ${MAKENSIS} ${ARGS} ${defines} "-DQX_OUTFILE=${OUT}/${variant}-setup.exe" ${SCRIPT}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "makensis (${variant}) failed:\n${out}")
  endif()
  message(STATUS "built ${OUT}/${variant}-setup.exe")
endforeach()
