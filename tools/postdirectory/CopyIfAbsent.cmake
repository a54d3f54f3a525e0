# cmake -DSOURCE=<file> -DDESTINATION=<file> -P CopyIfAbsent.cmake
# Copies SOURCE to DESTINATION unless DESTINATION already exists, so that a
# file put there by hand is never overwritten by the build.
if(NOT EXISTS "${DESTINATION}")
  get_filename_component(folder "${DESTINATION}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY_FILE "${SOURCE}" "${DESTINATION}.tmp")
  file(RENAME "${DESTINATION}.tmp" "${DESTINATION}")
endif()
