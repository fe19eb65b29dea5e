; The per-user installer of Tarnvelle for Windows: no administrator rights, installed into
; the user's programs folder, with a Start menu entry, an entry in Installed apps and the
; tarnvelle:// scheme registered as the program itself registers it before a sign-in.
;
; Built by the CMake target `installer` (makensis from Debian's nsis), which defines:
;   VERSION      the version, e.g. 1.5.0
;   APP_ID       the application identifier (Uninstall key, scheme description)
;   URL_SCHEME   the URL scheme, e.g. tarnvelle
;   PROGRAM_DIR  the folder holding tarnvelle.exe and WebView2Loader.dll
;   OUTFILE      the installer to write, Tarnvelle-<version>-setup.exe

; A 64-bit installer for the 64-bit program (Unicode).
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define PRODUCT "Tarnvelle"
!define PUBLISHER "Tarnvelle"
!define EXE "tarnvelle.exe"
!define UNINSTALLER "Uninstall Tarnvelle.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define SCHEME_KEY "Software\Classes\${URL_SCHEME}"
; The Evergreen WebView2 Runtime's client key.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Sets $0 to the runtime's version, empty when no Evergreen WebView2 Runtime is installed
; (per machine in either registry view, or for this user).
!macro FIND_WEBVIEW2_RUNTIME
  StrCpy $0 ""
  SetRegView 64
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  StrCmp $0 "" 0 +2
  ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  SetRegView 32
  StrCmp $0 "" 0 +2
  ReadRegStr $0 HKLM "SOFTWARE\${WEBVIEW2_CLIENT}" "pv"
  StrCmp $0 "" 0 +2
  ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  SetRegView default
  StrCmp $0 "0.0.0.0" 0 +2
  StrCpy $0 ""
!macroend

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Tarnvelle"
  ; Tarnvelle shows its window with the WebView2 Runtime; without it, say so and where to get
  ; it (nothing is downloaded). A silent install just goes on.
  !insertmacro FIND_WEBVIEW2_RUNTIME
  StrCmp $0 "" 0 runtime_found
    DetailPrint "The Microsoft Edge WebView2 Runtime is not installed."
    IfSilent runtime_checked
    MessageBox MB_OK|MB_ICONINFORMATION "Tarnvelle needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.$\r$\n$\r$\nInstall the Evergreen WebView2 Runtime from Microsoft's $\"Download the WebView2 Runtime$\" page (developer.microsoft.com/microsoft-edge/webview2), then start Tarnvelle." /SD IDOK
    Goto runtime_checked
  runtime_found:
    DetailPrint "Microsoft Edge WebView2 Runtime $0"
  runtime_checked:

  SetOutPath "$INSTDIR"
  File "${PROGRAM_DIR}/${EXE}"
  File "${PROGRAM_DIR}/WebView2Loader.dll"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ; The scheme, exactly as the program writes it before a browser sign-in.
  WriteRegStr HKCU "${SCHEME_KEY}" "" "URL:${APP_ID} protocol"
  WriteRegStr HKCU "${SCHEME_KEY}" "URL Protocol" ""
  WriteRegStr HKCU "${SCHEME_KEY}\DefaultIcon" "" "$INSTDIR\${EXE},0"
  WriteRegStr HKCU "${SCHEME_KEY}\shell\open\command" "" '"$INSTDIR\${EXE}" "%1"'
SectionEnd

; Removes what the installer wrote. The user's data (the web view's folder
; %LOCALAPPDATA%\<application id>) and the stored session (Credential Manager) stay.
Section "Uninstall"
  Delete "$INSTDIR\${EXE}"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${SCHEME_KEY}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
