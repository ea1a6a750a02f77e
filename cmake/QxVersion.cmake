# The kit's one version, as version resources.
#
# qx_version_resource(TARGET DESCRIPTION text [PRODUCT name])
#   Gives TARGET a version resource: file and product version, company and rights line from the
#   top CMakeLists.txt (through the generated qx_version.h), and the description, internal name,
#   original file name and product name of this file. PRODUCT defaults to the file's base name.
#   A generated .rc per target defines the per-file texts and includes
#   common/version/version_info.rc, the one VERSIONINFO block of the tree.
string(TIMESTAMP QX_BUILD_YEAR "%Y" UTC)
if(QX_BUILD_YEAR STREQUAL "2015")
  set(QX_RIGHTS_YEARS "2015")
else()
  set(QX_RIGHTS_YEARS "2015-${QX_BUILD_YEAR}")
endif()
set(QX_VERSION_DIR ${CMAKE_BINARY_DIR}/generated/version)
configure_file(${CMAKE_SOURCE_DIR}/common/version/qx_version.h.in ${QX_VERSION_DIR}/qx_version.h @ONLY)

# The file name of TARGET without its ending: its OUTPUT_NAME, else the target's name.
function(qx_target_base_name target result)
  get_target_property(base ${target} OUTPUT_NAME)
  if(NOT base)
    set(base ${target})
  endif()
  set(${result} ${base} PARENT_SCOPE)
endfunction()

function(qx_version_resource target)
  cmake_parse_arguments(V "" "DESCRIPTION;PRODUCT" "" ${ARGN})
  if(NOT V_DESCRIPTION)
    message(FATAL_ERROR "qx_version_resource(${target}): DESCRIPTION is missing")
  endif()
  get_target_property(type ${target} TYPE)
  qx_target_base_name(${target} base)
  if(type STREQUAL "EXECUTABLE")
    set(QX_RC_FILE_TYPE VFT_APP)
    set(QX_RC_ORIGINAL_FILENAME "${base}.exe")
  elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set(QX_RC_FILE_TYPE VFT_DLL)
    # A library with an ending of its own (the TWAIN source's ".ds") is named with it.
    get_target_property(suffix ${target} SUFFIX)
    if(NOT suffix)
      set(suffix ".dll")
    endif()
    set(QX_RC_ORIGINAL_FILENAME "${base}${suffix}")
  else()
    message(FATAL_ERROR "qx_version_resource(${target}): a ${type} has no version resource")
  endif()
  set(QX_RC_INTERNAL_NAME "${base}")
  set(QX_RC_FILE_DESCRIPTION "${V_DESCRIPTION}")
  if(V_PRODUCT)
    set(QX_RC_PRODUCT_NAME "${V_PRODUCT}")
  else()
    set(QX_RC_PRODUCT_NAME "${base}")
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${CMAKE_SOURCE_DIR}/common/version/target_version.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES
    OBJECT_DEPENDS "${QX_VERSION_DIR}/qx_version.h;${CMAKE_SOURCE_DIR}/common/version/version_info.rc")
  target_sources(${target} PRIVATE ${rc})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${QX_VERSION_DIR})
endfunction()

# The kit's icon, drawn at build time (common/version/draw_icon.sh): the plug-in's, the setup
# program's and the Add/Remove Programs entry's.
set(QX_ICON_FILE ${QX_VERSION_DIR}/qx.ico)
add_custom_command(OUTPUT ${QX_ICON_FILE}
  COMMAND ${CMAKE_SOURCE_DIR}/common/version/draw_icon.sh ${QX_ICON_FILE}
  DEPENDS ${CMAKE_SOURCE_DIR}/common/version/draw_icon.sh
  COMMENT "Drawing the kit's icon"
  VERBATIM)
add_custom_target(qx_icon DEPENDS ${QX_ICON_FILE})

# qx_program_manifest(TARGET DESCRIPTION text [ICON])
#   Gives the program TARGET the kit's application manifest (common/version/program.manifest.in:
#   asInvoker, Common Controls 6, per-monitor DPI awareness, Windows 7 to 11) and, with ICON, the
#   kit's icon as its first icon.
function(qx_program_manifest target)
  cmake_parse_arguments(M "ICON" "DESCRIPTION" "" ${ARGN})
  if(NOT M_DESCRIPTION)
    message(FATAL_ERROR "qx_program_manifest(${target}): DESCRIPTION is missing")
  endif()
  qx_target_base_name(${target} base)
  set(QX_MANIFEST_FILE "${base}.exe")
  set(QX_MANIFEST_NAME "${QX_COMPANY}.${base}")
  string(REPLACE " " "" QX_MANIFEST_NAME "${QX_MANIFEST_NAME}")
  set(QX_MANIFEST_DESCRIPTION "${M_DESCRIPTION}")
  set(QX_MANIFEST_PATH ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/common/version/program.manifest.in ${QX_MANIFEST_PATH} @ONLY)
  set(depends ${QX_MANIFEST_PATH})
  set(QX_MANIFEST_ICON_NOTE "")
  set(QX_MANIFEST_ICON_LINE "")
  if(M_ICON)
    set(QX_MANIFEST_ICON_NOTE " and icon")
    set(QX_MANIFEST_ICON_LINE "1 ICON \"${QX_ICON_FILE}\"")
    list(APPEND depends ${QX_ICON_FILE})
    add_dependencies(${target} qx_icon)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_manifest.rc)
  configure_file(${CMAKE_SOURCE_DIR}/common/version/program_manifest.rc.in ${rc} @ONLY)
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${depends}")
  target_sources(${target} PRIVATE ${rc})
endfunction()
