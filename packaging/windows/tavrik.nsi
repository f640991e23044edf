; The board's installer for Windows, made by ./package-windows with Debian's
; NSIS from the portable folder. It installs for the user alone, into
; %LOCALAPPDATA%\Programs\Tavrik (no administrator rights asked), puts the
; board in the user's Start menu, and registers an uninstaller that removes
; the program's own files (and this user's start at login of this copy) and
; keeps the user's data\ and mp3\ folders.
;
; Given by the package script (makensis -D):
;   VERSION    the board's version
;   SOURCE     the portable folder
;   FILES      a script of File lines for the program's files (not data\, mp3\)
;   REMOVE     a script of Delete and RMDir lines that undo FILES
;   OUTFILE    the installer to write
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define APP "Tavrik"
!define TITLE "Quorin主持音效助手"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

Name "${TITLE}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ManifestDPIAware true
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${TITLE}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${TITLE} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "MIT; see licenses\"

LicenseData "${SOURCE}\licenses\LICENSE.txt"
Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Tavrik"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  !include "${FILES}"
  ; The starter board, only where the user has none yet: an upgrade or a
  ; second install never replaces the user's own sounds, paths or titles.
  SetOverwrite off
  SetOutPath "$INSTDIR\data"
  File /r "${SOURCE}\data\*"
  SetOutPath "$INSTDIR\mp3"
  File /r "${SOURCE}\mp3\*"
  SetOverwrite on
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${TITLE}.lnk" "$INSTDIR\Tavrik.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tavrik.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  ; The program's files, one by one: data\ and mp3\ are the user's.
  !include "${REMOVE}"
  Delete "$INSTDIR\Uninstall.exe"
  ; The board's start at login for this user, when it starts this copy (the
  ; board writes the path, quoted when it holds a blank).
  ReadRegStr $0 HKCU "${RUN_KEY}" "tavrik"
  StrCmp $0 "$INSTDIR\Tavrik.exe" 0 +2
  DeleteRegValue HKCU "${RUN_KEY}" "tavrik"
  StrCmp $0 '"$INSTDIR\Tavrik.exe"' 0 +2
  DeleteRegValue HKCU "${RUN_KEY}" "tavrik"
  Delete "$SMPROGRAMS\${TITLE}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  RMDir "$INSTDIR"
SectionEnd
