# What a cross-build for Windows takes from the Linux machine it runs on.
# Included by the top-level CMakeLists.txt when WIN32 AND CMAKE_CROSSCOMPILING.

# Header-only libraries from Debian's packages: CLI11 for the command line,
# nlohmann's JSON for the tests. Their package configs and /usr/include
# would put the Linux C library's headers before mingw's own, so the
# headers are copied into the build tree: find_package(CLI11) finds a config
# made for that copy, and the tests take the copy's folder.
set(cross_include ${PROJECT_BINARY_DIR}/cross/include)
foreach(headers CLI nlohmann)
  if(NOT EXISTS /usr/include/${headers})
    message(FATAL_ERROR "/usr/include/${headers} not found: "
                        "scripts/install-deps.sh installs it")
  endif()
  file(COPY /usr/include/${headers} DESTINATION ${cross_include})
endforeach()
set(cli11_root ${PROJECT_BINARY_DIR}/cross/cli11)
file(WRITE ${cli11_root}/CLI11Config.cmake
  "if(NOT TARGET CLI11::CLI11)\n"
  "  add_library(CLI11::CLI11 INTERFACE IMPORTED)\n"
  "  set_target_properties(CLI11::CLI11 PROPERTIES\n"
  "    INTERFACE_INCLUDE_DIRECTORIES \"${cross_include}\")\n"
  "endif()\n")
set(CLI11_DIR ${cli11_root} CACHE PATH "CLI11 headers for the cross-build" FORCE)

# GoogleTest is built from Debian's sources with the cross-compiler.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources, built for the target")

# The programs under test are named to wine as Windows paths: wine shows the
# Linux root folder as drive Z:.
set(TARN2LUMORA_EMULATOR_DRIVE "Z:" CACHE STRING
    "Drive under which the test programs see the build machine's files")

# mingw-w64's GCC 12 warns of overlapping copies inside std::string where
# none can be (GCC bug 105651, a false positive of -Wrestrict after
# inlining); the Linux GCC of the same version does not.
add_compile_options(-Wno-restrict)
