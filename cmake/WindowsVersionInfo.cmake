# The version resource of a Windows program: product, version, description
# and copyright as Explorer shows them, and with ICON the program's icon.
# Included by the top-level CMakeLists.txt when WIN32.
#
#   add_windows_version_info(TARGET DESCRIPTION [ICON])
#
# The version is the project's; the copyright line is LICENSE's.

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE windows_copyright
     REGEX "^Copyright " LIMIT_COUNT 1)
if(NOT windows_copyright)
  message(FATAL_ERROR "LICENSE has no Copyright line for the version resource")
endif()

# Who makes the programs, as the version resource and the installer name
# them.
set(WINDOWS_VENDOR "the tarn2lumora developers")

# The icon drawn by ui/win32/make-icon.py, the window's own.
set(WINDOWS_PROGRAM_ICON ${PROJECT_SOURCE_DIR}/ui/win32/tarn2lumora.ico)

function(add_windows_version_info target description)
  cmake_parse_arguments(PARSE_ARGV 2 arg "ICON" "" "")
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(VERSION_FILE_NAME ${name}.exe)
  set(VERSION_INTERNAL_NAME ${name})
  set(VERSION_DESCRIPTION "${description}")
  set(VERSION_COMPANY "${WINDOWS_VENDOR}")
  set(VERSION_COPYRIGHT "${windows_copyright}")
  set(VERSION_ICON_LINE "")
  if(arg_ICON)
    # Icon 1: the one Explorer shows for the program, the lowest id.
    set(VERSION_ICON_LINE "1 ICON \"${WINDOWS_PROGRAM_ICON}\"")
  endif()
  set(rc ${PROJECT_BINARY_DIR}/version/${name}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # The resource compiler does not tell the build which files it read.
  if(arg_ICON)
    set_source_files_properties(${rc} TARGET_DIRECTORY ${target}
      PROPERTIES OBJECT_DEPENDS ${WINDOWS_PROGRAM_ICON})
  endif()
endfunction()
