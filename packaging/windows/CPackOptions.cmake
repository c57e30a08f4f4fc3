# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE): the
# zip unpacks into a folder of its own, while the installer puts the files
# straight into the folder the user chose.
if(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
