# The Windows package: `cpack -G ZIP` makes tarn2lumora-VERSION-win64.zip,
# which unpacks into one folder holding the three programs side by side (the
# converter finds tarncrypt.exe beside itself), the README, the license and
# the manual pages as plain text. Included by the top-level CMakeLists.txt
# when WIN32.
find_program(GROFF_EXE NAMES groff)
if(NOT GROFF_EXE)
  message(FATAL_ERROR "groff not found: scripts/install-deps.sh installs groff-base")
endif()

set(pages tarn2lumora lumora2tarn tarncrypt)
if(BUILD_GUI)
  list(APPEND pages tarn2lumora-gui)
endif()
foreach(page ${pages})
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1)
  set(text ${PROJECT_BINARY_DIR}/man/${page}.txt)
  # Plain UTF-8 text: no bold or underline by overstriking, no escapes.
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND ${GROFF_EXE} -man -Tutf8 -P-cbou ${source} > ${text}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND text_pages ${text})
endforeach()
add_custom_target(text_man_pages ALL DEPENDS ${text_pages})
install(FILES ${text_pages} DESTINATION manual)
install(FILES README.md LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tarn2lumora)
set(CPACK_PACKAGE_VENDOR "the tarn2lumora developers")
set(CPACK_PACKAGE_FILE_NAME tarn2lumora-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
