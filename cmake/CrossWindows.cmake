# What a cross-build for Windows takes from the Linux machine it runs on.
# Included by the top-level CMakeLists.txt when WIN32 AND CMAKE_CROSSCOMPILING.

# CLI11 is header-only, but Debian's package config points at /usr/include,
# whose C library headers must not come before mingw's own. Its headers are
# copied into the build tree and a package config made for that copy, which
# find_package(CLI11) then finds.
set(cli11_source /usr/include/CLI)
if(NOT EXISTS ${cli11_source}/CLI.hpp)
  message(FATAL_ERROR "CLI11 headers not found in ${cli11_source}: "
                      "scripts/install-deps.sh installs libcli11-dev")
endif()
set(cli11_root ${PROJECT_BINARY_DIR}/cross/cli11)
file(COPY ${cli11_source} DESTINATION ${cli11_root}/include)
file(WRITE ${cli11_root}/CLI11Config.cmake
  "if(NOT TARGET CLI11::CLI11)\n"
  "  add_library(CLI11::CLI11 INTERFACE IMPORTED)\n"
  "  set_target_properties(CLI11::CLI11 PROPERTIES\n"
  "    INTERFACE_INCLUDE_DIRECTORIES \"${cli11_root}/include\")\n"
  "endif()\n")
set(CLI11_DIR ${cli11_root} CACHE PATH "CLI11 headers for the cross-build" FORCE)

# GoogleTest is built from Debian's sources with the cross-compiler.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources, built for the target")

# The programs under test are named to wine as Windows paths: wine shows the
# Linux root folder as drive Z:.
set(TARN2LUMORA_EMULATOR_DRIVE "Z:" CACHE STRING
    "Drive under which the test programs see the build machine's files")
