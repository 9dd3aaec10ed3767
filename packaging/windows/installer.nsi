; SPDX-License-Identifier: MIT
;
; The Windows installer, made by scripts/build-windows.sh from the same
; folder as the zip:
;   makensis -DVERSION=1.2.3 -DSTAGE=<folder> -DLICENSE_TEXT=<file> \
;            -DICON=<file.ico> -DUNINSTALL_LIST=<file.nsh> -DOUTFILE=<setup.exe> installer.nsi
; It installs for all users into Program Files, adds a Start menu shortcut,
; registers the uninstaller with Windows' list of programs, and lets both
; programs receive the devices' replies (UDP port 8003) through Windows
; Firewall from the local subnet on private and domain networks. /S installs
; and uninstalls silently; /D=<folder>, last on the command line, picks the
; folder.
;
; No rule for public networks: there the firewall keeps the program deaf, as
; Windows means it to on a hotel's or an airport's network. An operator whose
; device network is marked public sets it to private (the window says so).

Unicode true
; The programs are 64-bit; so is the installer, which puts them where 64-bit
; programs go and registers them where 64-bit Windows looks.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define PRODUCT "TALVORN Discovery"
!define PUBLISHER "TALVORN Discovery developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define REPLY_PORT 8003

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "MIT licence; Qt under the LGPL, version 3"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE_TEXT}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; firewall_rule NAME PROGRAM: one inbound rule for the replies to PROGRAM.
; A rule of the same name from an earlier installation goes first, so that a
; reinstall leaves exactly one.
!macro firewall_rule NAME PROGRAM
    nsExec::ExecToLog '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${NAME}"'
    Pop $0
    nsExec::ExecToLog '"$SYSDIR\netsh.exe" advfirewall firewall add rule name="${NAME}" dir=in action=allow program="${PROGRAM}" protocol=UDP localport=${REPLY_PORT} remoteip=localsubnet profile=private,domain enable=yes'
    Pop $0
    ${If} $0 != 0
        DetailPrint "Windows Firewall did not take the rule ${NAME} (netsh: $0)"
        MessageBox MB_ICONEXCLAMATION|MB_OK "Windows Firewall did not take the rule that lets ${PRODUCT} receive the devices' replies (UDP port ${REPLY_PORT}).$\r$\n$\r$\nAllow $\"${PROGRAM}$\" in $\"Allow an app through Windows Firewall$\", or searches will find nothing." /SD IDOK
        SetErrorLevel 2
    ${EndIf}
!macroend

!macro remove_firewall_rule NAME
    nsExec::ExecToLog '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${NAME}"'
    Pop $0
!macroend

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP|MB_OK "${PRODUCT} needs 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetShellVarContext all
FunctionEnd

Section "${PRODUCT}"
    SetOutPath "$INSTDIR"
    File /r "${STAGE}/*"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\talvorn-discovery.exe" "" \
        "$INSTDIR\talvorn-discovery.exe" 0

    !insertmacro firewall_rule "${PRODUCT} (UDP ${REPLY_PORT})" "$INSTDIR\talvorn-discovery.exe"
    !insertmacro firewall_rule "${PRODUCT} command line (UDP ${REPLY_PORT})" "$INSTDIR\talvorn-discovery-cli.exe"

    ; What Apps & Features shows.
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\talvorn-discovery.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    !insertmacro remove_firewall_rule "${PRODUCT} (UDP ${REPLY_PORT})"
    !insertmacro remove_firewall_rule "${PRODUCT} command line (UDP ${REPLY_PORT})"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    ; Only the files this version installed, never the rest of the folder,
    ; which the operator may have chosen.
    !include "${UNINSTALL_LIST}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
