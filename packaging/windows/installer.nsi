; SPDX-License-Identifier: MIT
;
; The Windows installer, made by packaging/windows/make-installer.sh from
; the same folder as the zip:
;   makensis -DVERSION=1.2.3 -DSTAGE=<folder> -DLICENSE_TEXT=<file> \
;            -DICON=<file.ico> -DFILE_LIST=<file.nsh> -DOUTFILE=<setup.exe> installer.nsi
; It installs for all users into a folder of its own in Program Files, adds
; a Start menu shortcut, registers the uninstaller with Windows' list of
; programs, and lets both programs receive the devices' replies (UDP port
; 8003) through Windows Firewall from the local subnet on private and
; domain networks. /S installs and uninstalls silently; /D=<folder>, last on
; the command line, picks the folder.
;
; The folder is new, empty, or an earlier installation of this program,
; which the file it records of what it installed marks; anything else is
; refused, so that installing never overwrites, and uninstalling never
; deletes, someone else's files. An upgrade removes the files the earlier
; version recorded, and nothing else. A folder outside Program Files, where
; ordinary users may be able to replace the program that the firewall rules
; let in, is refused by a silent install and must be confirmed otherwise.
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
; What an installation records of its files, and the line it opens with.
!define RECORD "installed-files.txt"
!define RECORD_HEADER "; ${PRODUCT}: the files its installer put in this folder"
; In the firewall rules' names, so that no rule an administrator names can
; share one: only rules of ours are ever deleted.
!define RULE_TOKEN "{b75d1c2d-9e1b-4b76-9faa-f3db0e7603df}"
!define RULE_NAME "${PRODUCT} (UDP ${REPLY_PORT}) ${RULE_TOKEN}"
!define CLI_RULE_NAME "${PRODUCT} command line (UDP ${REPLY_PORT}) ${RULE_TOKEN}"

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
!include "${FILE_LIST}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE_TEXT}"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; 1 when the folder holds an earlier installation, whose files go first.
Var Upgrade
; Why the folder is refused; empty when it is not.
Var Refusal
; The folder outside Program Files that the operator chose to install into.
Var OutsideAccepted

; firewall_rule NAME PROGRAM: one inbound rule for the replies to PROGRAM.
; Our rule of the same name from an earlier installation goes first, so that
; a reinstall leaves exactly one.
!macro firewall_rule NAME PROGRAM
    !insertmacro remove_firewall_rule "${NAME}" "${PROGRAM}"
    nsExec::ExecToLog '"$SYSDIR\netsh.exe" advfirewall firewall add rule name="${NAME}" dir=in action=allow program="${PROGRAM}" protocol=UDP localport=${REPLY_PORT} remoteip=localsubnet profile=private,domain enable=yes'
    Pop $0
    ${If} $0 != 0
        DetailPrint "Windows Firewall did not take the rule ${NAME} (netsh: $0)"
        MessageBox MB_ICONEXCLAMATION|MB_OK "Windows Firewall did not take the rule that lets ${PRODUCT} receive the devices' replies (UDP port ${REPLY_PORT}).$\r$\n$\r$\nAllow $\"${PROGRAM}$\" in $\"Allow an app through Windows Firewall$\", or searches will find nothing." /SD IDOK
        SetErrorLevel 2
    ${EndIf}
!macroend

; Deletes our rule only: by its name, which carries our token, and only
; where it is the inbound rule for this program and port.
!macro remove_firewall_rule NAME PROGRAM
    nsExec::ExecToLog '"$SYSDIR\netsh.exe" advfirewall firewall delete rule name="${NAME}" dir=in program="${PROGRAM}" protocol=UDP localport=${REPLY_PORT}'
    Pop $0
!macroend

; trim_line VAR: VAR without the line end FileRead leaves on it.
!macro trim_line VAR
    ${Do}
        StrCpy $R9 ${VAR} 1 -1
        ${If} $R9 == "$\r"
        ${OrIf} $R9 == "$\n"
            StrCpy ${VAR} ${VAR} -1
        ${Else}
            ${Break}
        ${EndIf}
    ${Loop}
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

; $R0: 1 when the folder holds nothing (or is not there yet).
Function FolderIsEmpty
    StrCpy $R0 1
    ClearErrors
    FindFirst $R1 $R2 "$INSTDIR\*"
    ${DoUntil} ${Errors}
        ${If} $R2 != "."
        ${AndIf} $R2 != ".."
            StrCpy $R0 0
            ${Break}
        ${EndIf}
        FindNext $R1 $R2
    ${Loop}
    FindClose $R1
FunctionEnd

; $R0: 1 when the folder holds an earlier installation's record.
Function FolderIsOurs
    StrCpy $R0 0
    ClearErrors
    FileOpen $R1 "$INSTDIR\${RECORD}" r
    ${IfNot} ${Errors}
        FileRead $R1 $R2
        FileClose $R1
        !insertmacro trim_line $R2
        ${If} $R2 == "${RECORD_HEADER}"
            StrCpy $R0 1
        ${EndIf}
    ${EndIf}
FunctionEnd

; Whether the folder may be installed into: sets $Refusal (empty when it
; may) and $Upgrade. Asks first about a folder outside Program Files; a
; silent install refuses it.
Function CheckInstallFolder
    StrCpy $Refusal ""
    StrCpy $Upgrade 0
    ; Program Files lets only administrators write; a folder made in it
    ; inherits that. A path that could lead out of it is taken as outside.
    StrLen $R3 "$PROGRAMFILES64\"
    StrCpy $R4 "$INSTDIR" $R3
    StrCpy $R5 0
    ${If} $R4 == "$PROGRAMFILES64\"
        StrCpy $R5 1
        StrLen $R6 "$INSTDIR"
        ${For} $R7 0 $R6
            StrCpy $R8 "$INSTDIR" 2 $R7
            ${If} $R8 == ".."
                StrCpy $R5 0
            ${EndIf}
            StrCpy $R8 "$INSTDIR" 1 $R7
            ${If} $R8 == "/"
            ${OrIf} $R8 == "~"
                StrCpy $R5 0
            ${EndIf}
        ${Next}
    ${EndIf}

    Call FolderIsOurs
    ${If} $R0 == 1
        StrCpy $Upgrade 1
    ${Else}
        Call FolderIsEmpty
        ${If} $R0 != 1
            StrCpy $Refusal "$INSTDIR already holds files that are not an installation of ${PRODUCT}.$\r$\n$\r$\nChoose a new or empty folder: ${PRODUCT} installs into a folder of its own, so that installing it overwrites no one else's files and uninstalling it deletes none."
            ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
            ${If} $R1 == "$INSTDIR"
                StrCpy $Refusal "An earlier version of ${PRODUCT} in $INSTDIR kept no record of its files, so installing over it could not remove them.$\r$\n$\r$\nUninstall it first (Apps & Features), then install this version."
            ${EndIf}
            Return
        ${EndIf}
    ${EndIf}

    ; One installation a computer: Apps & Features, the Start menu and the
    ; firewall rules know one.
    ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R1 != ""
    ${AndIf} $R1 != "$INSTDIR"
    ${AndIf} ${FileExists} "$R1\${RECORD}"
        StrCpy $Refusal "${PRODUCT} is already installed in $R1.$\r$\n$\r$\nInstall it there to upgrade it, or uninstall it first."
        Return
    ${EndIf}

    ${If} $R5 != 1
    ${AndIf} $OutsideAccepted != "$INSTDIR"
        MessageBox MB_ICONEXCLAMATION|MB_YESNO|MB_DEFBUTTON2 "$INSTDIR is not in $PROGRAMFILES64.$\r$\n$\r$\nOrdinary users can write to many folders outside it, and one who can write here can replace the program that the firewall rules let receive. Install here only if only administrators can change this folder and the folders above it.$\r$\n$\r$\nInstall here anyway?" /SD IDNO IDYES outsideAccepted
        StrCpy $Refusal "$INSTDIR is outside $PROGRAMFILES64, where ordinary users may be able to replace the program; a silent installation goes into $PROGRAMFILES64 only."
        Return
        outsideAccepted:
        StrCpy $OutsideAccepted "$INSTDIR"
    ${EndIf}
FunctionEnd

; The directory page stays until the folder may be installed into.
Function DirectoryLeave
    Call CheckInstallFolder
    ${If} $Refusal != ""
        MessageBox MB_ICONSTOP|MB_OK "$Refusal"
        Abort
    ${EndIf}
FunctionEnd

; Deletes what the earlier installation recorded, each path checked to stay
; inside the folder; folders only when empty.
Function RemoveRecordedFiles
    ClearErrors
    FileOpen $R1 "$INSTDIR\${RECORD}" r
    ${If} ${Errors}
        Return
    ${EndIf}
    FileRead $R1 $R2
    ${Do}
        ClearErrors
        FileRead $R1 $R2
        ${If} ${Errors}
            ${Break}
        ${EndIf}
        !insertmacro trim_line $R2
        StrCpy $R3 $R2 1
        ${If} $R2 == ""
        ${OrIf} $R3 == "\"
            ${Continue}
        ${EndIf}
        StrCpy $R5 1
        StrLen $R6 $R2
        ${For} $R7 0 $R6
            StrCpy $R8 $R2 2 $R7
            StrCpy $R3 $R2 1 $R7
            ${If} $R8 == ".."
            ${OrIf} $R3 == ":"
            ${OrIf} $R3 == "/"
                StrCpy $R5 0
            ${EndIf}
        ${Next}
        ${If} $R5 != 1
            DetailPrint "Not removed, as it is no path inside the folder: $R2"
            ${Continue}
        ${EndIf}
        StrCpy $R3 $R2 1 -1
        ${If} $R3 == "\"
            StrCpy $R2 $R2 -1
            RMDir "$INSTDIR\$R2"
        ${Else}
            Delete "$INSTDIR\$R2"
        ${EndIf}
    ${Loop}
    FileClose $R1
    Delete "$INSTDIR\${RECORD}"
FunctionEnd

Section "${PRODUCT}"
    Call CheckInstallFolder
    ${If} $Refusal != ""
        MessageBox MB_ICONSTOP|MB_OK "$Refusal" /SD IDOK
        DetailPrint "Not installed: $Refusal"
        SetErrorLevel 3
        Abort
    ${EndIf}
    ${If} $Upgrade == 1
        DetailPrint "Removing the earlier version's files"
        Call RemoveRecordedFiles
    ${EndIf}

    SetOutPath "$INSTDIR"
    File /r "${STAGE}/*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ; Last, so that only a whole installation is taken for one.
    FileOpen $0 "$INSTDIR\${RECORD}" w
    FileWrite $0 "${RECORD_HEADER}$\r$\n"
    !insertmacro record_files $0
    FileWrite $0 "uninstall.exe$\r$\n"
    FileClose $0

    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\talvorn-discovery.exe" "" \
        "$INSTDIR\talvorn-discovery.exe" 0

    !insertmacro firewall_rule "${RULE_NAME}" "$INSTDIR\talvorn-discovery.exe"
    !insertmacro firewall_rule "${CLI_RULE_NAME}" "$INSTDIR\talvorn-discovery-cli.exe"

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
    !insertmacro remove_firewall_rule "${RULE_NAME}" "$INSTDIR\talvorn-discovery.exe"
    !insertmacro remove_firewall_rule "${CLI_RULE_NAME}" "$INSTDIR\talvorn-discovery-cli.exe"
    ; Only the files this version installed, never the rest of the folder.
    !insertmacro delete_files
    Delete "$INSTDIR\uninstall.exe"
    Delete "$INSTDIR\${RECORD}"
    RMDir "$INSTDIR"
    ; The shortcut and the entry in Apps & Features are this installation's
    ; only while they name its folder.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == "$INSTDIR"
        Delete "$SMPROGRAMS\${PRODUCT}.lnk"
        DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${EndIf}
SectionEnd
