; digisum's Windows installer, made by makensis from the zip's files (packaging/windows/CMakeLists.txt
; gives VERSION, STAGE, ICON and OUTFILE). It installs for the user alone (no administrator needed)
; or, run by an administrator, for every user of the machine: /CurrentUser or /AllUsers choose it
; on the command line, /S installs silently, /D=FOLDER (last) names the program folder.
; The results folder (Documents\digisum, the Public Documents' one for all users) is the working
; folder of the shortcuts and is never removed: the uninstaller takes the program's own files alone.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!define NAME "digisum"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"
!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${NAME}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
; The uninstaller, and the installer run again, take the way of the installation there is.
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallLocation"
!include MultiUser.nsh
!include MUI2.nsh

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${NAME} installer"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 the digisum developers (MIT License)"

!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README-windows.txt"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var results

Function .onInit
  !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
FunctionEnd

; The program's own files, the same list for installing and for removing.
!macro program_files do
  !insertmacro ${do} digisum.exe
  !insertmacro ${do} sumchart.exe
  !insertmacro ${do} DIGISUM.NUM
  !insertmacro ${do} panels.ptn
  !insertmacro ${do} unifont_jp.hex
  !insertmacro ${do} README-windows.txt
  !insertmacro ${do} README.txt
  !insertmacro ${do} LICENSE.txt
  !insertmacro ${do} CHANGELOG.txt
!macroend
!macro put file
  File "${STAGE}\${file}"
!macroend
!macro remove file
  Delete "$INSTDIR\${file}"
!macroend

Section
  SetOutPath "$INSTDIR"
  !insertmacro program_files put
  SetOutPath "$INSTDIR\licences"
  File "${STAGE}\licences\*.txt"
  SetOutPath "$INSTDIR\fonts"
  File "${STAGE}\fonts\*.ttf"
  ; The text sets that exist (none is an empty folder).
  SetOutPath "$INSTDIR\texts"
  File /nonfatal "${STAGE}\texts\*.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  StrCpy $results "$DOCUMENTS\${NAME}"
  CreateDirectory "$results"
  ${If} $MultiUser.InstallMode == AllUsers
    ; Every user of the machine may add and replace results there (the Users group, by its SID).
    nsExec::Exec 'icacls "$results" /grant *S-1-5-32-545:(OI)(CI)M'
    Pop $0
  ${EndIf}

  ; The shortcuts work in the results folder: CreateShortCut takes the output folder as theirs.
  SetOutPath "$results"
  CreateDirectory "$SMPROGRAMS\${NAME}"
  CreateShortCut "$SMPROGRAMS\${NAME}\digisum.lnk" "$INSTDIR\digisum.exe" "" "$INSTDIR\digisum.exe" 0
  CreateShortCut "$SMPROGRAMS\${NAME}\Report.lnk" "$INSTDIR\sumchart.exe" "--beside" "$INSTDIR\sumchart.exe" 0 \
    "" "" "The reports and pictures of the results folder's result files"
  CreateShortCut "$SMPROGRAMS\${NAME}\Results.lnk" "$results"
  CreateShortCut "$SMPROGRAMS\${NAME}\Guide.lnk" "$INSTDIR\README-windows.txt"
  CreateShortCut "$SMPROGRAMS\${NAME}\Uninstall digisum.lnk" "$INSTDIR\uninstall.exe" "/$MultiUser.InstallMode"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\digisum.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The program's files and shortcuts alone: result files, backups and logs stay wherever they are,
; and a folder that still holds anything stays with it.
Section "Uninstall"
  !insertmacro program_files remove
  Delete "$INSTDIR\licences\*.txt"
  Delete "$INSTDIR\fonts\*.ttf"
  Delete "$INSTDIR\texts\*.txt"
  RMDir "$INSTDIR\licences"
  RMDir "$INSTDIR\fonts"
  RMDir "$INSTDIR\texts"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${NAME}\digisum.lnk"
  Delete "$SMPROGRAMS\${NAME}\Report.lnk"
  Delete "$SMPROGRAMS\${NAME}\Results.lnk"
  Delete "$SMPROGRAMS\${NAME}\Guide.lnk"
  Delete "$SMPROGRAMS\${NAME}\Uninstall digisum.lnk"
  RMDir "$SMPROGRAMS\${NAME}"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
