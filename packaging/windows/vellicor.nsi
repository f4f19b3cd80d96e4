; The Windows installer: puts Vellicor into a folder "Vellicor" inside the suite's program folder
; (the registry's ProgramFolder; without one, Korvane\Orvo under the 32-bit Program Files, where the
; 32-bit suite lives), with the icon in Res\ and the visual style in Styles\ beside the programs,
; a Start-menu entry and an uninstaller that removes all of it again. Built by
; scripts/test-windows.sh:
;   makensis -DVERSION=x.y.z -DPROGRAMS64=<folder> -DPROGRAMS32=<folder> -DICON=<Orvo.ico>
;            -DSTYLES=<folder> -DOUTFILE=<vellicor-install.exe> vellicor.nsi
; The program folders hold the .exe files of each variant (the converter always, the window when
; the build made it). Which variant goes in follows the Firebird client library found on the PC:
; a 64-bit fbclient.dll takes the 64-bit programs, a 32-bit one the 32-bit programs; with none
; found, the 64-bit programs on 64-bit Windows. /VARIANT=32 or /VARIANT=64 decides instead.
; /S installs and uninstalls silently; /D=<folder> installs elsewhere.
; -DTARGET=x86-unicode makes the installer for 32-bit Windows (default amd64-unicode: a 64-bit
; installer, which is what these machines' Wine can run).

!ifndef TARGET
    !define TARGET amd64-unicode
!endif
Target ${TARGET}
Unicode true
!include LogicLib.nsh
!include x64.nsh
!include FileFunc.nsh

!define SUITE_KEY "SOFTWARE\Korvane\Orvo"
!define FIREBIRD_KEY "SOFTWARE\Firebird Project\Firebird Server\Instances"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vellicor"
!define MENU_ENTRY "$SMPROGRAMS\Vellicor.lnk"

Name "Vellicor"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
InstallDir ""

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var Variant ; "32" or "64"

; The machine a PE file is built for: $R9 the file; $R8 becomes "64", "32" or "" (no such file,
; or not a PE file of either).
Function PeMachine
    StrCpy $R8 ""
    ClearErrors
    FileOpen $R7 $R9 r
    ${If} ${Errors}
        Return
    ${EndIf}
    ; The PE header's offset is the 32-bit number at 0x3C.
    FileSeek $R7 60 SET
    StrCpy $R6 0
    StrCpy $R5 0
    ${DoWhile} $R5 < 4
        FileReadByte $R7 $R4
        IntOp $R3 $R5 * 8
        IntOp $R4 $R4 << $R3
        IntOp $R6 $R6 + $R4
        IntOp $R5 $R5 + 1
    ${Loop}
    FileSeek $R7 $R6 SET
    ; "PE\0\0", then the 16-bit machine number.
    FileReadByte $R7 $R0
    FileReadByte $R7 $R1
    FileReadByte $R7 $R2
    FileReadByte $R7 $R3
    ${If} $R0 == 80
    ${AndIf} $R1 == 69
    ${AndIf} $R2 == 0
    ${AndIf} $R3 == 0
        FileReadByte $R7 $R0
        FileReadByte $R7 $R1
        IntOp $R1 $R1 << 8
        IntOp $R0 $R0 + $R1
        ${If} $R0 = 34404 ; 0x8664
            StrCpy $R8 "64"
        ${ElseIf} $R0 = 332 ; 0x14c
            StrCpy $R8 "32"
        ${EndIf}
    ${EndIf}
    FileClose $R7
FunctionEnd

; $R9 becomes the client library of the Firebird instance registered in the current registry
; view ("" when none is registered).
Function RegisteredClient
    ReadRegStr $R9 HKLM "${FIREBIRD_KEY}" "DefaultInstance"
    ${If} $R9 != ""
        StrCpy $R0 $R9 1 -1
        ${If} $R0 != "\"
            StrCpy $R9 "$R9\"
        ${EndIf}
        StrCpy $R9 "$R9fbclient.dll"
    ${EndIf}
FunctionEnd

Function ChooseVariant
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/VARIANT=" $R1
    ${IfNot} ${Errors}
    ${AndIf} $R1 == "32"
    ${OrIf} $R1 == "64"
        StrCpy $Variant $R1
        Return
    ${EndIf}
    ${IfNot} ${RunningX64}
        StrCpy $Variant "32"
        Return
    ${EndIf}
    ; The Firebird installations registered in either view, then a client library in the
    ; system folders: the first library found decides.
    StrCpy $R8 ""
    SetRegView 64
    Call RegisteredClient
    Call PeMachine
    ${If} $R8 == ""
        SetRegView 32
        Call RegisteredClient
        Call PeMachine
    ${EndIf}
    SetRegView 32
    ${If} $R8 == ""
        ${DisableX64FSRedirection}
        StrCpy $R9 "$WINDIR\System32\fbclient.dll"
        Call PeMachine
        ${EnableX64FSRedirection}
    ${EndIf}
    ${If} $R8 == ""
        StrCpy $R9 "$WINDIR\SysWOW64\fbclient.dll"
        Call PeMachine
    ${EndIf}
    ${If} $R8 == ""
        StrCpy $R8 "64"
    ${EndIf}
    StrCpy $Variant $R8
FunctionEnd

Function .onInit
    SetShellVarContext all
    Call ChooseVariant
    ; /D= given: that folder. Otherwise a folder of our own inside the suite's program folder,
    ; read from the suite's settings where the 32-bit suite writes them.
    ${If} $INSTDIR == ""
        SetRegView 32
        ReadRegStr $R0 HKLM "${SUITE_KEY}" "ProgramFolder"
        ${If} $R0 == ""
            ReadRegStr $R0 HKCU "${SUITE_KEY}" "ProgramFolder"
        ${EndIf}
        ${If} $R0 == ""
            ; The 32-bit Program Files, also from a 64-bit installer.
            ReadEnvStr $R0 "ProgramFiles(x86)"
            ${If} $R0 == ""
                StrCpy $R0 "$PROGRAMFILES"
            ${EndIf}
            StrCpy $R0 "$R0\Korvane\Orvo"
        ${EndIf}
        StrCpy $R1 $R0 1 -1
        ${If} $R1 == "\"
            StrCpy $R0 $R0 -1
        ${EndIf}
        StrCpy $INSTDIR "$R0\Vellicor"
    ${EndIf}
FunctionEnd

; Writes the uninstall entry in the registry view of the variant put in.
!macro WriteUninstallEntry
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Vellicor"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Vellicor"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Res\Orvo.ico"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Variant" "$Variant-bit"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "CreatedFolders" "$R5"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
!macroend

Section "Vellicor"
    ; The folders above the install folder that this installer makes (at most two: Korvane and
    ; Orvo of the default place), so that the uninstaller removes them again and nothing else.
    ${GetParent} "$INSTDIR" $R0
    ${GetParent} "$R0" $R1
    StrCpy $R5 ""
    ${IfNot} ${FileExists} "$R0\*.*"
        StrCpy $R5 "$R0"
        ${IfNot} ${FileExists} "$R1\*.*"
            StrCpy $R5 "$R0|$R1"
        ${EndIf}
    ${EndIf}

    SetOutPath "$INSTDIR"
    ${If} $Variant == "64"
        File "${PROGRAMS64}\*.exe"
    ${Else}
        File "${PROGRAMS32}\*.exe"
    ${EndIf}
    SetOutPath "$INSTDIR\Res"
    File "/oname=Orvo.ico" "${ICON}"
    SetOutPath "$INSTDIR\Styles"
    File /r "${STYLES}\*"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\Uninstall.exe"

    ; The window when there is one; else a command prompt in the folder, showing the converter's
    ; help.
    ${If} ${FileExists} "$INSTDIR\Vellicor.exe"
        CreateShortCut "${MENU_ENTRY}" "$INSTDIR\Vellicor.exe" "" "$INSTDIR\Res\Orvo.ico"
    ${Else}
        CreateShortCut "${MENU_ENTRY}" "$SYSDIR\cmd.exe" '/k vellicor-convert.exe --help' \
            "$INSTDIR\Res\Orvo.ico"
    ${EndIf}

    ${If} $Variant == "64"
        SetRegView 64
    ${Else}
        SetRegView 32
    ${EndIf}
    !insertmacro WriteUninstallEntry
SectionEnd

Function un.onInit
    SetShellVarContext all
FunctionEnd

; Removes one folder of the "|"-separated list in $R0 when it is empty, then the next.
Function un.RemoveCreatedFolders
    ${DoWhile} $R0 != ""
        StrCpy $R1 ""
        StrCpy $R2 0
        ; $R1: up to the first "|"; $R0: what follows it.
        ${Do}
            StrCpy $R3 $R0 1 $R2
            ${If} $R3 == "|"
            ${OrIf} $R3 == ""
                ${Break}
            ${EndIf}
            IntOp $R2 $R2 + 1
        ${Loop}
        StrCpy $R1 $R0 $R2
        IntOp $R2 $R2 + 1
        StrCpy $R0 $R0 "" $R2
        RMDir "$R1"
    ${Loop}
FunctionEnd

Section "Uninstall"
    Delete "${MENU_ENTRY}"
    ; The folder is this program's own: its programs, icon, style and the programs' logs.
    Delete "$INSTDIR\*.exe"
    Delete "$INSTDIR\Res\Orvo.ico"
    RMDir "$INSTDIR\Res"
    RMDir /r "$INSTDIR\Styles"
    Delete "$INSTDIR\logs\*.log"
    RMDir "$INSTDIR\logs"
    RMDir "$INSTDIR"

    SetRegView 64
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "CreatedFolders"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    SetRegView 32
    ${If} $R0 == ""
        ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "CreatedFolders"
    ${EndIf}
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Call un.RemoveCreatedFolders
SectionEnd
