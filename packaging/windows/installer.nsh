; What the installer and the uninstaller do beyond CPack's NSIS template,
; included through CPACK_NSIS_DEFINES (packaging/windows/Package.cmake), which
; defines T2L_UNINSTALL_KEY first:
;
; - PATH. The finish page offers to add the installation's folder to PATH,
;   unticked; /PATH on the command line adds it too (also with /S). The
;   folder goes on the PATH of every user when the installation is for
;   every user, otherwise on the user's own. NSIS strings hold at most
;   NSIS_MAX_STRLEN characters (1024 in Debian's nsis): a PATH longer than
;   that reads as nothing or cut short, and a longer one written back would
;   cut it. So PATH is changed only when it is read whole and the result
;   fits; otherwise it is left as it is and the user is told. The
;   uninstaller takes the folder off PATH again, under the same rule.
; - Running programs. Windows lets no one write to the file of a running
;   program, nor remove it. Before files are replaced or removed, the
;   installer and the uninstaller make sure that none of the programs is
;   running from the folder; when one is, they say so and wait for it to be
;   closed (Retry), or stop without having changed anything (Cancel, and
;   always when silent).
; - An earlier installation is removed first, by its own uninstaller, run
;   from the installation's section rather than from CPack's .onInit: there
;   an uninstaller that fails (as it does while a program runs) makes a
;   message box that even a silent installation waits on. An earlier
;   installation's place on PATH is kept.

; The pages name no installer maker at their bottom: BrandingText's text is
; no more than a blank.
BrandingText " "

!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define T2L_SYSTEM_ENVIRONMENT "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define T2L_USER_ENVIRONMENT "Environment"
; PATH is changed only while it, and what is written back, stay shorter
; than this: a value that fills a string (1023 characters and its end) may
; have been cut to fit it.
!define /math T2L_PATH_LIMIT ${NSIS_MAX_STRLEN} - 1

; Whose PATH: "all" (the system's) or "user".
Var T2lPathScope
; Not empty when the earlier installation had put its folder on PATH.
Var T2lKeepPath

!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Add the programs' folder to PATH"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION T2lAddToPath

; Reads PATH from ROOT KEY into $1, and says in $2 how that went: "ok";
; "none" when the key holds no PATH; "unreadable" when PATH is too long to
; be read whole, or no text.
!macro T2L_READ_PATH ROOT KEY
  ClearErrors
  ReadRegStr $1 ${ROOT} "${KEY}" "Path"
  ${If} ${Errors}
    ; Either there is no PATH, or it did not fit.
    StrCpy $1 ""
    StrCpy $2 none
    StrCpy $3 0
    ${Do}
      ClearErrors
      EnumRegValue $4 ${ROOT} "${KEY}" $3
      ${If} ${Errors}
      ${OrIf} $4 == ""
        ${ExitDo}
      ${EndIf}
      ${If} $4 == "Path"
        StrCpy $2 unreadable
        ${ExitDo}
      ${EndIf}
      IntOp $3 $3 + 1
    ${Loop}
  ${Else}
    StrLen $3 $1
    ${If} $3 >= ${T2L_PATH_LIMIT}
      StrCpy $2 unreadable
    ${Else}
      StrCpy $2 ok
    ${EndIf}
  ${EndIf}
!macroend

; Tells whether a program of the installation is running: its file cannot
; be opened for writing. $R1 becomes its name when it is.
!macro T2L_CHECK_RUNNING NAME
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    ClearErrors
    FileOpen $R0 "$INSTDIR\${NAME}" a
    ${If} ${Errors}
      StrCpy $R1 "${NAME}"
    ${Else}
      FileClose $R0
    ${EndIf}
  ${EndIf}
!macroend

!macro T2L_FUNCTIONS UN
; PATH of $T2lPathScope into $1, $2 as T2L_READ_PATH says.
Function ${UN}T2lReadPath
  ${If} $T2lPathScope == all
    !insertmacro T2L_READ_PATH HKLM "${T2L_SYSTEM_ENVIRONMENT}"
  ${Else}
    !insertmacro T2L_READ_PATH HKCU "${T2L_USER_ENVIRONMENT}"
  ${EndIf}
FunctionEnd

; $1 as PATH of $T2lPathScope, and tells running programs.
Function ${UN}T2lWritePath
  ${If} $T2lPathScope == all
    WriteRegExpandStr HKLM "${T2L_SYSTEM_ENVIRONMENT}" "Path" $1
  ${Else}
    WriteRegExpandStr HKCU "${T2L_USER_ENVIRONMENT}" "Path" $1
  ${EndIf}
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
FunctionEnd

; PATH $1 without its entries that name $INSTDIR (with or without a
; closing \, in any case) into $5; $6 is 1 when there was one. The other
; entries stay as they were, empty ones too.
Function ${UN}T2lPathWithoutFolder
  StrCpy $5 ""
  StrCpy $6 0
  StrCpy $7 ""
  StrLen $8 $1
  StrCpy $9 0
  ${Do}
    StrCpy $3 $1 1 $9
    ${If} $9 >= $8
    ${OrIf} $3 == ";"
      ${If} $7 == $INSTDIR
      ${OrIf} $7 == "$INSTDIR\"
        StrCpy $6 1
      ${Else}
        StrCpy $5 "$5;$7"
      ${EndIf}
      StrCpy $7 ""
    ${Else}
      StrCpy $7 "$7$3"
    ${EndIf}
    IntOp $9 $9 + 1
  ${LoopUntil} $9 > $8
  ; The ; put before the first entry.
  StrCpy $5 $5 "" 1
FunctionEnd

; Waits until no program of the installation is running, or aborts.
Function ${UN}T2lWaitUntilClosed
  ${Do}
    StrCpy $R1 ""
    !insertmacro T2L_CHECK_RUNNING tarn2lumora-gui.exe
    !insertmacro T2L_CHECK_RUNNING tarn2lumora.exe
    !insertmacro T2L_CHECK_RUNNING lumora2tarn.exe
    !insertmacro T2L_CHECK_RUNNING tarncrypt.exe
    ${If} $R1 == ""
      ${ExitDo}
    ${EndIf}
    DetailPrint "$R1 is running from $INSTDIR."
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "tarn2lumora is open: $R1 is running from$\r$\n$INSTDIR.$\r$\n$\r$\nClose its window (or end it), then press Retry." \
      /SD IDCANCEL IDRETRY retry
    Abort "$R1 is running: nothing was changed."
    retry:
  ${Loop}
FunctionEnd
!macroend
!insertmacro T2L_FUNCTIONS ""
!insertmacro T2L_FUNCTIONS "un."

; Adds $INSTDIR to PATH, unless it is there already or PATH cannot be
; changed whole; the uninstaller takes off what this added.
Function T2lAddToPath
  ${If} $SV_ALLUSERS == AllUsers
    StrCpy $T2lPathScope all
  ${Else}
    StrCpy $T2lPathScope user
  ${EndIf}
  Call T2lReadPath
  ${If} $2 == unreadable
    DetailPrint "PATH is too long to be changed safely: left as it is."
    MessageBox MB_OK|MB_ICONEXCLAMATION \
      "PATH is too long for the installer to change it safely, so it is left as it is.$\r$\n$\r$\nTo run the programs from any folder, add$\r$\n$INSTDIR$\r$\nto PATH yourself (Edit environment variables, in Windows' settings)." \
      /SD IDOK
    Return
  ${EndIf}
  Call T2lPathWithoutFolder
  ${If} $6 == 1
    DetailPrint "PATH names $INSTDIR already."
    Return
  ${EndIf}
  StrLen $3 $1
  StrLen $4 $INSTDIR
  IntOp $3 $3 + $4
  IntOp $3 $3 + 1
  ${If} $3 >= ${T2L_PATH_LIMIT}
    DetailPrint "PATH would grow too long to be changed safely: left as it is."
    MessageBox MB_OK|MB_ICONEXCLAMATION \
      "PATH would grow too long for the installer to change it safely, so it is left as it is.$\r$\n$\r$\nTo run the programs from any folder, add$\r$\n$INSTDIR$\r$\nto PATH yourself (Edit environment variables, in Windows' settings)." \
      /SD IDOK
    Return
  ${EndIf}
  StrCpy $3 $1 1 -1
  ${If} $1 == ""
    StrCpy $1 $INSTDIR
  ${ElseIf} $3 == ";"
    StrCpy $1 "$1$INSTDIR"
  ${Else}
    StrCpy $1 "$1;$INSTDIR"
  ${EndIf}
  Call T2lWritePath
  WriteRegStr SHCTX "${T2L_UNINSTALL_KEY}" "AddedToPath" $T2lPathScope
  DetailPrint "Added $INSTDIR to PATH."
FunctionEnd

; /PATH on the command line adds the folder to PATH, as does an earlier
; installation that had put its folder there.
Function T2lAddToPathIfAsked
  ClearErrors
  ${GetOptions} $CMDLINE "/PATH" $0
  ${IfNot} ${Errors}
  ${OrIf} $T2lKeepPath != ""
    Call T2lAddToPath
  ${EndIf}
FunctionEnd

; Runs the uninstaller of an earlier installation, where it is, and waits
; for it; when it fails, says so and offers to try again, or aborts.
Function T2lRemoveEarlier
  ReadRegStr $0 SHCTX "${T2L_UNINSTALL_KEY}" "UninstallString"
  ${If} $0 == ""
    Return
  ${EndIf}
  ReadRegStr $T2lKeepPath SHCTX "${T2L_UNINSTALL_KEY}" "AddedToPath"
  ; "FOLDER\Uninstall.exe", quoted or not.
  StrCpy $1 $0 1
  ${If} $1 == '"'
    StrCpy $0 $0 -1 1
  ${EndIf}
  ${GetParent} $0 $2
  ${Do}
    ClearErrors
    ExecWait '"$0" /S _?=$2' $1
    ${If} ${Errors}
    ${OrIf} $1 != 0
      DetailPrint "The earlier installation in $2 could not be removed."
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "The earlier installation in$\r$\n$2$\r$\ncould not be removed. Is tarn2lumora open? Close its window (or end it), then press Retry." \
        /SD IDCANCEL IDRETRY retry
      Abort "The earlier installation could not be removed: nothing was changed."
      retry:
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
  ; The uninstaller, run where it is, cannot remove itself.
  Delete "$2\Uninstall.exe"
  RMDir "$2"
  ; The files go into $INSTDIR, which may have been that folder.
  SetOutPath "$INSTDIR"
FunctionEnd

; Takes the folder off the PATH the installer added it to.
Function un.T2lRemoveFromPath
  ReadRegStr $T2lPathScope SHCTX "${T2L_UNINSTALL_KEY}" "AddedToPath"
  ${If} $T2lPathScope == ""
    Return
  ${EndIf}
  Call un.T2lReadPath
  ${If} $2 == unreadable
    DetailPrint "PATH is too long to be changed safely: it still names $INSTDIR."
    MessageBox MB_OK|MB_ICONEXCLAMATION \
      "PATH is too long for the uninstaller to change it safely, so it still names$\r$\n$INSTDIR$\r$\nRemove it there yourself (Edit environment variables, in Windows' settings)." \
      /SD IDOK
    Return
  ${EndIf}
  Call un.T2lPathWithoutFolder
  ${If} $6 == 1
    StrCpy $1 $5
    Call un.T2lWritePath
    DetailPrint "Took $INSTDIR off PATH."
  ${EndIf}
FunctionEnd
