# Shared compile settings and helpers for every target of the project.

include(${CMAKE_CURRENT_LIST_DIR}/QgxVersion.cmake)

add_library(qgx_warnings INTERFACE)
target_compile_options(qgx_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align
  -Wno-missing-field-initializers
  $<$<BOOL:${QGX_WERROR}>:-Werror>)

add_library(qgx_sanitize INTERFACE)
if(QGX_SANITIZE)
  target_compile_options(qgx_sanitize INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(qgx_sanitize INTERFACE -fsanitize=address,undefined)
endif()

# qgx_add_subdirectories(<dir>...): add_subdirectory for each folder, in
# order. A missing folder stops the configuration, so that a lost or
# misspelt one cannot drop its targets and tests without a word.
macro(qgx_add_subdirectories)
  foreach(qgx_subdir IN ITEMS ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${qgx_subdir}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${qgx_subdir}/CMakeLists.txt is missing")
    endif()
    add_subdirectory(${qgx_subdir})
  endforeach()
endmacro()

# qgx_folder_sources(<var> <folder>...): the .cpp files of the folders
# (below the current source folder), folder by folder in the order given,
# for a module whose code stands in layer folders.
function(qgx_folder_sources var)
  set(sources)
  foreach(folder IN LISTS ARGN)
    file(GLOB folder_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${folder_sources})
  endforeach()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# qgx_apply_defaults(<target>): warnings and sanitizers for one of our own targets.
function(qgx_apply_defaults target)
  target_link_libraries(${target} PRIVATE qgx_warnings qgx_sanitize)
endfunction()

# qgx_dist_target(<target>): place a deliverable into the program folder,
# with the project's version block embedded.
function(qgx_dist_target target)
  qgx_embed_version(${target})
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${QGX_DIST_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${QGX_DIST_DIR})
endfunction()

# qgx_add_test(<name> SOURCES ... LIBS ... [LABELS ...]): one GoogleTest executable,
# registered with CTest test by test.
find_package(GTest QUIET)
function(qgx_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  qgx_apply_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QGX_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    QGX_BINARY_DIR="${CMAKE_BINARY_DIR}"
    QGX_DIST_DIR="${QGX_DIST_DIR}")
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()
