# qx_type_library(NAME TARGET OUTDIR_VAR)
# Compiles ${NAME}.idl of the calling folder with widl into ${OUTDIR}/${NAME}.h, ${NAME}_i.c and
# ${NAME}.tlb (embedded by the server's .rc as resource TYPELIB 1), adds the custom target TARGET
# that makes them, and sets OUTDIR_VAR to the folder. IDispatch comes from Wine's stdole2.tlb;
# the OLE declarations both libraries import live in common/com.
find_file(QX_STDOLE2_TLB stdole2.tlb
  PATHS /usr/lib/i386-linux-gnu/wine/i386-windows /usr/lib/wine/i386-windows
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

function(qx_type_library name target outdir_var)
  if(NOT QX_STDOLE2_TLB)
    message(FATAL_ERROR "stdole2.tlb of 32-bit Wine not found (package wine32:i386)")
  endif()
  get_filename_component(stdole_dir ${QX_STDOLE2_TLB} DIRECTORY)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated)
  add_custom_command(
    OUTPUT ${gen}/${name}.h ${gen}/${name}_i.c ${gen}/${name}.tlb
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}
    COMMAND ${QX_WIDL} --win32 -I ${CMAKE_SOURCE_DIR}/common/com -L ${stdole_dir}
            -h -H ${gen}/${name}.h -u -U ${gen}/${name}_i.c -t -T ${gen}/${name}.tlb
            ${CMAKE_CURRENT_SOURCE_DIR}/${name}.idl
    DEPENDS ${name}.idl ${CMAKE_SOURCE_DIR}/common/com/qx_ole.idl
    COMMENT "widl ${name}.idl")
  add_custom_target(${target} DEPENDS ${gen}/${name}.h ${gen}/${name}_i.c ${gen}/${name}.tlb)
  set(${outdir_var} ${gen} PARENT_SCOPE)
endfunction()
