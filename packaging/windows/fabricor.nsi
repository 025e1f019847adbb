; The Windows setup program. makensis -DVERSION=... -DSTAGE=<folder with the files> -DICON=<.ico>
; -DOUTFILE=<setup.exe> fabricor.nsi (scripts/windows.sh passes them).
; Installs into Program Files\Fabricor; the user's data live in %APPDATA%\Fabricor, which neither the
; setup nor the uninstaller touches, so an upgrade or a removal keeps them.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "x64.nsh"

Name "Fabricor ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Fabricor"
InstallDirRegKey HKLM "Software\Fabricor" "InstallDir"
BrandingText "Fabricor ${VERSION}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Fabricor"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\fabricor.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Italian"

LangString TextShortcut ${LANG_ENGLISH} "Fabricor configurator"
LangString TextShortcut ${LANG_ITALIAN} "Configuratore Fabricor"
LangString TextNeeds64 ${LANG_ENGLISH} "Fabricor needs 64-bit Windows."
LangString TextNeeds64 ${LANG_ITALIAN} "Fabricor richiede Windows a 64 bit."
LangString TextDataKept ${LANG_ENGLISH} "Your projects and settings in %APPDATA%\Fabricor are kept."
LangString TextDataKept ${LANG_ITALIAN} "I progetti e le impostazioni in %APPDATA%\Fabricor vengono conservati."

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "$(TextNeeds64)" /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Fabricor" SecMain
  SectionIn RO
  SetShellVarContext all
  ; An upgrade replaces the program's own files only: the old program folder's files go first (a
  ; DLL or plugin an older version had must not stay behind), the user's data folder is never touched.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\tls"
  RMDir /r "$INSTDIR\translations"
  RMDir /r "$INSTDIR\LANGUAGE"
  RMDir /r "$INSTDIR\examples"
  Delete "$INSTDIR\*.dll"
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\Fabricor"
  CreateShortcut "$SMPROGRAMS\Fabricor\Fabricor.lnk" "$INSTDIR\fabricor.exe" "" "$INSTDIR\fabricor.ico" 0 \
    SW_SHOWNORMAL "" "$(TextShortcut)"

  WriteRegStr HKLM "Software\Fabricor" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Fabricor"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Fabricor"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\fabricor.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  DetailPrint "$(TextDataKept)"
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Fabricor\Fabricor.lnk"
  RMDir "$SMPROGRAMS\Fabricor"
  ; Only what the setup put there; %APPDATA%\Fabricor (projects, settings) stays.
  RMDir /r "$INSTDIR\platforms"
  RMDir /r "$INSTDIR\styles"
  RMDir /r "$INSTDIR\imageformats"
  RMDir /r "$INSTDIR\tls"
  RMDir /r "$INSTDIR\translations"
  RMDir /r "$INSTDIR\LANGUAGE"
  RMDir /r "$INSTDIR\examples"
  Delete "$INSTDIR\*.exe"
  Delete "$INSTDIR\*.dll"
  Delete "$INSTDIR\qt.conf"
  Delete "$INSTDIR\fabricor.ico"
  Delete "$INSTDIR\README.md"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Fabricor"
  DetailPrint "$(TextDataKept)"
SectionEnd
