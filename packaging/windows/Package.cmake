# The Windows packages, both one folder holding the four programs side by
# side (the converter finds tarncrypt.exe beside itself), README.txt,
# LICENSE.txt and the manual pages as text in manual\, every text with
# CR LF line ends:
#   cpack -G NSIS  tarn2lumora-VERSION-win64.exe, the installer;
#   cpack -G ZIP   tarn2lumora-VERSION-win64.zip, the portable form.
find_program(GROFF_EXE NAMES groff)
if(NOT GROFF_EXE)
  message(FATAL_ERROR "groff not found: scripts/install-deps.sh installs groff-base")
endif()

set(windows_text ${PROJECT_BINARY_DIR}/windows-text)
set(crlf_script ${PROJECT_SOURCE_DIR}/cmake/CrLf.cmake)

# The manual pages as Windows users read them: the pages' Windows wording
# (the register `windows`), plain ASCII for any viewer, no overstriking.
set(pages tarn2lumora lumora2tarn tarncrypt)
if(BUILD_GUI)
  list(APPEND pages tarn2lumora-gui)
endif()
foreach(page ${pages})
  set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.1)
  set(text ${windows_text}/manual/${page}.txt)
  add_custom_command(OUTPUT ${text}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${windows_text}/manual
    COMMAND ${GROFF_EXE} -man -rwindows=1 -Tascii -P-cbou ${source} > ${text}.lf
    COMMAND ${CMAKE_COMMAND} -DINPUT=${text}.lf -DOUTPUT=${text} -P ${crlf_script}
    DEPENDS ${source} ${crlf_script}
    VERBATIM)
  list(APPEND text_pages ${text})
endforeach()
add_custom_target(text_man_pages ALL DEPENDS ${text_pages})
install(FILES ${text_pages} DESTINATION manual)

configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in
               ${windows_text}/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${windows_text}/LICENSE.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${windows_text}/README.txt ${windows_text}/LICENSE.txt DESTINATION .)

set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME tarn2lumora)
set(CPACK_PACKAGE_VENDOR "${WINDOWS_VENDOR}")
set(CPACK_PACKAGE_FILE_NAME tarn2lumora-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
# The zip unpacks into a folder of its own; the installer's files go
# straight into the folder the user chose (CPackOptions.cmake).
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/windows/CPackOptions.cmake)

# The installer (NSIS, from Debian's nsis): a 64-bit program that installs
# into Program Files for every user when run by an administrator, otherwise
# into the user's Documents; /S installs silently, /D=FOLDER elsewhere. It
# puts the window into the Start menu beside README and Uninstall, registers
# the uninstaller under Apps, and first removes an earlier installation.
# Its finish page offers to put the folder on PATH, unticked (/PATH when
# silent), and the uninstaller takes it off again; both first make sure
# that no program is running from the folder. packaging/windows/
# installer.nsh does these, rather than CPack's own PATH code
# (CPACK_NSIS_MODIFY_PATH), which would cut a PATH longer than NSIS's
# 1024-character strings and looks for the programs in bin\. It also sets
# the line under the pages to a blank, where NSIS names itself
# (CPACK_NSIS_BRANDING_TEXT adds /TRIM, which Linux's makensis refuses).
# Values reach the installer's script as written here.
set(CPACK_VERBATIM_VARIABLES ON)
# The installer's own version resource, as the programs carry theirs
# (cmake/WindowsVersionInfo.cmake). CPack's uninstaller removes the key
# under the vendor's, which it made, but not the vendor's key itself.
set(CPACK_NSIS_DEFINES "Target amd64-unicode
VIProductVersion ${PROJECT_VERSION}.0
VIFileVersion ${PROJECT_VERSION}.0
VIAddVersionKey /LANG=1033 ProductName ${PROJECT_NAME}
VIAddVersionKey /LANG=1033 ProductVersion ${PROJECT_VERSION}
VIAddVersionKey /LANG=1033 FileVersion ${PROJECT_VERSION}
VIAddVersionKey /LANG=1033 FileDescription \"${PROJECT_NAME} ${PROJECT_VERSION} installer\"
VIAddVersionKey /LANG=1033 CompanyName \"${WINDOWS_VENDOR}\"
VIAddVersionKey /LANG=1033 LegalCopyright \"${windows_copyright}\"
!define T2L_UNINSTALL_KEY \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tarn2lumora\"
!include \"${PROJECT_SOURCE_DIR}/packaging/windows/installer.nsh\"
Function un.onUninstSuccess
  DeleteRegKey /ifempty SHCTX \"Software\\${WINDOWS_VENDOR}\"
FunctionEnd")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_PACKAGE_INSTALL_DIRECTORY tarn2lumora)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY tarn2lumora)
# The name is also the Start-menu folder's, which stays one across versions.
set(CPACK_NSIS_PACKAGE_NAME tarn2lumora)
set(CPACK_NSIS_DISPLAY_NAME "tarn2lumora ${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE ${windows_text}/LICENSE.txt)
set(CPACK_NSIS_MUI_ICON ${WINDOWS_PROGRAM_ICON})
set(CPACK_NSIS_MUI_UNIICON ${WINDOWS_PROGRAM_ICON})
set(CPACK_NSIS_INSTALLED_ICON_NAME tarn2lumora-gui.exe)
set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
if(BUILD_GUI)
  set(CPACK_PACKAGE_EXECUTABLES tarn2lumora-gui tarn2lumora)
endif()
set(CPACK_NSIS_MENU_LINKS README.txt "tarn2lumora README")
# An earlier installation is removed first, by installer.nsh rather than
# CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL.
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "Call T2lWaitUntilClosed
Call T2lRemoveEarlier")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "Call T2lAddToPathIfAsked")
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "Call un.T2lWaitUntilClosed
Call un.T2lRemoveFromPath")
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
include(CPack)
