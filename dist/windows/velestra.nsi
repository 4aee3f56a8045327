; The Windows installer of Velestra, made by scripts/windows.sh with Debian's makensis:
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.4.0 -DBUNDLE=<folder of the programs> -DOUTFILE=<setup.exe>
;     -DUNINSTALL_LIST=<the uninstaller's Delete lines> -DLICENSE=<licence text> velestra.nsi
; For one user (no administrator needed) or for all; silent with /S, /CurrentUser or /AllUsers
; choosing, and /D=FOLDER (last) the folder. The uninstaller takes away what it put in place.
; A 64-bit installer for the 64-bit programs: it runs where they do, and under a 64-bit Wine alone.
Target amd64-unicode
SetCompressor /SOLID lzma

!define APP "Velestra"
!define APP_RU "Велестра"
; The Start-menu folder: the program and its operator's guide.
!define MENU "$SMPROGRAMS\${APP_RU}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"

Name "${APP_RU}"
OutFile "${OUTFILE}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_USE_PROGRAMFILES64
!define MULTIUSER_INSTALLMODE_INSTDIR "${APP}"
; Where the uninstaller finds out for whom it was installed.
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "InstallMode"
!include MultiUser.nsh
!include MUI2.nsh

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\velestra.exe"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"

LangString section_programs ${LANG_RUSSIAN} "Программы"
LangString section_programs ${LANG_ENGLISH} "Programs"
; The guide is in Russian whatever the installer speaks.
!define GUIDE_LINK "Руководство оператора.lnk"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductName" "${APP_RU}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileDescription" "${APP_RU}: установка"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "LegalCopyright" "Velestra developers"

Function .onInit
  ; A folder given with /D stays: MultiUser would put its own in its place.
  StrCpy $0 $INSTDIR
  !insertmacro MULTIUSER_INIT
  StrCmp $0 "" +2
  StrCpy $INSTDIR $0
  !insertmacro MUI_LANGDLL_DISPLAY
FunctionEnd

Function un.onInit
  !insertmacro MULTIUSER_UNINIT
  !insertmacro MUI_UNGETLANGUAGE
FunctionEnd

Section "$(section_programs)" programs
  SectionIn RO
  SetOutPath "$INSTDIR"
  File /r "${BUNDLE}\*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "${MENU}"
  CreateShortcut "${MENU}\${APP_RU}.lnk" "$INSTDIR\velestra.exe"
  CreateShortcut "${MENU}\${GUIDE_LINK}" "$INSTDIR\guide.ru.html"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP_RU}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Velestra developers"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velestra.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallMode" "$MultiUser.InstallMode"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "${MENU}\${APP_RU}.lnk"
  Delete "${MENU}\${GUIDE_LINK}"
  RMDir "${MENU}"
  !include "${UNINSTALL_LIST}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
