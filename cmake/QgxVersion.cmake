# qgx_embed_version(<target> [VERSION a.b.c.d]): embed a version block into an
# executable or shared library, so that GetFileVersionText can read the
# version back from the file without running it. The version defaults to the
# project's VERSION; missing parts count as 0. Calling it twice for one target
# does nothing the second time.
#
# The block is a fixed record of thirteen 32-bit words (signature 0xFEEF04BD,
# structure version, file and product version, flags, OS, type, subtype,
# date) in the ELF section ".qgx_version". platform/VersionResource reads it.
set(QGX_VERSION_BLOCK_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/QgxVersionBlock.cpp.in)

function(qgx_embed_version target)
  cmake_parse_arguments(ARG "" "VERSION" "" ${ARGN})
  get_target_property(embedded ${target} QGX_VERSION_EMBEDDED)
  if(embedded)
    return()
  endif()
  if(NOT ARG_VERSION)
    set(ARG_VERSION ${CMAKE_PROJECT_VERSION})
  endif()
  string(REPLACE "." ";" parts "${ARG_VERSION}")
  list(APPEND parts 0 0 0 0)
  list(SUBLIST parts 0 4 parts)
  foreach(part IN LISTS parts)
    if(NOT part MATCHES "^[0-9]+$" OR part GREATER 65535)
      message(FATAL_ERROR "qgx_embed_version(${target}): bad version \"${ARG_VERSION}\"")
    endif()
  endforeach()
  list(GET parts 0 QGX_VERSION_A)
  list(GET parts 1 QGX_VERSION_B)
  list(GET parts 2 QGX_VERSION_C)
  list(GET parts 3 QGX_VERSION_D)

  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(QGX_VERSION_FILE_TYPE 1)
  elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set(QGX_VERSION_FILE_TYPE 2)
  else()
    message(FATAL_ERROR "qgx_embed_version(${target}): only programs and shared libraries carry a version block")
  endif()

  set(generated ${CMAKE_CURRENT_BINARY_DIR}/qgx_version/${target}_version.cpp)
  configure_file(${QGX_VERSION_BLOCK_TEMPLATE} ${generated} @ONLY)
  target_sources(${target} PRIVATE ${generated})
  set_target_properties(${target} PROPERTIES QGX_VERSION_EMBEDDED TRUE)
endfunction()
