; Setup program of the QRT4400X acquisition plug-in: the plug-in with its sensor library and
; language files, the shared COM libraries QXConn, QXLink and the access-control component, the
; sensor's driver package, the TWAIN source for other imaging programs, and the integrator's kit
; (reference host, trace viewer, simulated sensor, sample scripts). One 32-bit setup program for
; 32-bit and 64-bit Windows: it works in the 32-bit registry view and the 32-bit folders.
;
; The build passes (installer/CMakeLists.txt):
;   QX_VERSION      the kit's version, four numbers
;   QX_COMPANY      the maker's name, used for the shared folder and the uninstall entry
;   QX_BIN          the folder of the built programs, libraries and language files
;   QX_SHARED_BIN   the folder the three COM libraries are taken from (normally QX_BIN)
;   QX_DRIVER_DIR   the folder of the driver package
;   QX_SENSOR_HWID  the sensor's hardware identifier, as the driver package names it
;   QX_FILES_NSH    the generated list of the plug-in's and the kit's files
;   QX_OUTFILE      the setup program to write
;   QX_ABOUT_URL    the maker's web page for the uninstall entry (URLInfoAbout)
;
; Command line: /S silent; /HOSTDIR=folder (or /D=folder, last and unquoted) the imaging host's
; folder; /LOG=file the setup log (default %TEMP%\QRT4400X Plugin Setup.log); /KIT adds the
; integrator's kit (reference host, trace viewer, samples, simulated sensor), which is off
; otherwise; /NOTWAIN leaves the TWAIN source out (it is on otherwise, unless the installed
; version was installed without it), /TWAIN puts it in all the same.
; Exit codes: 0 installed; 1 cancelled; 2 aborted; 3 a COM library could not be registered;
; 4 a newer version is installed; 5 a file could not be replaced. After 3 and 5 everything this
; run changed has been put back.

Unicode true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include TextFunc.nsh
!include x64.nsh
!include MUI2.nsh
!include Sections.nsh

; The manifest of the setup program and of its uninstaller (both need an administrator, as
; RequestExecutionLevel above says): Common Controls 6, per-monitor DPI awareness, Windows 7 to
; 11. The kit's icon (QX_ICON, drawn by the build) on both.
XPStyle on
ManifestSupportedOS Win7 Win8 Win8.1 Win10
ManifestDPIAware true
ManifestDPIAwareness PerMonitorV2,System
!ifdef QX_ICON
  !define MUI_ICON "${QX_ICON}"
  !define MUI_UNICON "${QX_ICON}"
!endif

; Signing: QX_SIGN is the build's signing command (scripts/sign.sh); it signs the uninstaller
; before it goes into the setup program, and the setup program once it is written.
; QX_UNINSTALLER_COPY: where the build keeps a copy of the signed uninstaller for its tests.
!ifdef QX_SIGN
  !ifdef QX_UNINSTALLER_COPY
    !uninstfinalize '${QX_SIGN} "%1" "${QX_UNINSTALLER_COPY}"'
  !else
    !uninstfinalize '${QX_SIGN} "%1"'
  !endif
  !finalize '${QX_SIGN} "%1"'
!endif

!define QX_PRODUCT "QRT4400X Plugin"
!define QX_PLUGIN_EXE "QRT4400XPlugin.exe"
!define QX_UNINSTALLER "Uninstall.exe"
!define QX_UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QRT4400X Plugin"
!define QX_DEFAULT_COMPANY "Quendrix AB"
!define QX_DEFAULT_HOSTAPP "Quendrix 3"

!define QX_EXIT_REGISTRATION 3
!define QX_EXIT_NEWER_INSTALLED 4
!define QX_EXIT_FILE_IN_USE 5

; QXConn's class, type library and dispatch interface: a registration of these that was on the
; machine before (the host's own QXConn) is saved at install and put back at uninstall.
!define QX_CONN_CLSID "{7A97C3A8-57CD-40A8-802C-A313C38F66F1}"
!define QX_CONN_TYPELIB "{FD410232-7F17-4269-828E-6D352123BA5E}"
!define QX_CONN_IID "{79FED2E6-949C-472A-B8D2-57F04B4AF1EB}"
!define QX_SHARED_DLLS "SOFTWARE\Microsoft\Windows\CurrentVersion\SharedDLLs"

Name "${QX_PRODUCT} ${QX_VERSION}"
OutFile "${QX_OUTFILE}"
BrandingText "${QX_COMPANY}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${QX_VERSION}"
VIFileVersion "${QX_VERSION}"
VIAddVersionKey /LANG=1033 "ProductName" "${QX_PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${QX_COMPANY}"
VIAddVersionKey /LANG=1033 "FileDescription" "${QX_PRODUCT} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${QX_VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${QX_VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) ${QX_COMPANY}. All rights reserved."
VIAddVersionKey /LANG=1033 "OriginalFilename" "${QX_PRODUCT} Setup ${QX_VERSION}.exe"

Var HostDir          ; the imaging host's folder; plugins.ini lies in its "plugins" folder
Var PluginDir        ; the plug-in's folder below it
Var SharedDir        ; the COM libraries' folder
Var KitDir           ; the integrator's kit
Var TwainDir         ; the TWAIN source: {Windows}\twain_32\Quendrix, where the source manager looks
Var HostCompany      ; company and host application for a new plugins.ini
Var HostApp
Var HostFoundBy      ; how the host's folder was found, for the log and the directory page
Var LogPath
Var Journal          ; what this run changed, so that a failure can put it back
Var PreviousVersion
Var PluginsIniCreated
Var HostDirCreated
Var SharedFound      ; "|name|" of each shared library that was there before this run
Var HostConnSaved    ; 1: the host's own QXConn registration is saved in $PluginDir\HostRegistration
Var RollBackFailures ; steps of a roll-back that could not be undone
Var InUse            ; the first file the uninstaller found in use
Var FailPath         ; the file or library a failure concerns, for its message
Var DriverPackages   ; the driver store's oem*.inf names our setup added, each followed by "|"

; ----------------------------------------------------------------------------------------------
; Log: every line goes to the details list and to the setup log.

!macro QxLogFunction PREFIX
Function ${PREFIX}QxWriteLog
  Exch $0
  Push $1
  DetailPrint "$0"
  ${If} $LogPath != ""
    ClearErrors
    FileOpen $1 "$LogPath" a
    ${IfNot} ${Errors}
      FileSeek $1 0 END
      FileWrite $1 "$0$\r$\n"
      FileClose $1
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro QxLogFunction ""
!insertmacro QxLogFunction "un."

!macro QxLog TEXT
  Push `${TEXT}`
  Call QxWriteLog
!macroend
!macro QxUnLog TEXT
  Push `${TEXT}`
  Call un.QxWriteLog
!macroend

; The language of the texts on screen: /LANG=de|en (or German, English, 1031, 1033); else the
; uninstaller takes the one the installation was made in; else the system's (NSIS's choice among
; the two, English for any other). 1031 is German, 1033 English (defined only further down).
!macro QxLanguageFromCommandLine
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/LANG=" $R1
  ${IfNot} ${Errors}
    ${If} $R1 == "de"
    ${OrIf} $R1 == "German"
    ${OrIf} $R1 == "Deutsch"
    ${OrIf} $R1 == "1031"
      StrCpy $LANGUAGE 1031
    ${ElseIf} $R1 == "en"
    ${OrIf} $R1 == "English"
    ${OrIf} $R1 == "1033"
      StrCpy $LANGUAGE 1033
    ${EndIf}
  ${EndIf}
!macroend

!macro QxLogPathFromCommandLine
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/LOG=" $LogPath
  ${If} ${Errors}
  ${OrIf} $LogPath == ""
    StrCpy $LogPath "$TEMP\${QX_PRODUCT} Setup.log"
  ${EndIf}
!macroend

; ----------------------------------------------------------------------------------------------
; Registrations of others: saved with reg export before ours replaces them, imported again when
; ours goes. reg.exe of the system folder, in the 32-bit view as everything here.

!macro QxImportRegistrationFunction PREFIX LOG
; Imports a saved registration file; leaves reg's exit code (0 done) on the stack.
Function ${PREFIX}QxImportRegistration
  Exch $0
  Push $1
  nsExec::Exec '"$SYSDIR\reg.exe" import "$0" /reg:32'
  Pop $1
  ${If} $1 == 0
    !insertmacro ${LOG} "Restored the registration saved in $0"
  ${Else}
    !insertmacro ${LOG} "Could not restore the registration saved in $0 (reg import: $1)"
  ${EndIf}
  StrCpy $0 $1
  Pop $1
  Exch $0
FunctionEnd
!macroend

!insertmacro QxImportRegistrationFunction "" QxLog
!insertmacro QxImportRegistrationFunction "un." QxUnLog

; ----------------------------------------------------------------------------------------------
; Journal of this run: one line per change, read back in order by QxRollBack.
;   N<path>             a file that did not exist before
;   O<path>, =<backup>  a file that was replaced; its former content is in <backup>
;   R<path>             a COM library that was registered
;   I<path>             a plugins.ini that was written
;   D<path>             a folder that was created
;   X<file>             a saved registration (reg export) to import again after unregistering

Function QxJournalLine
  Exch $0
  Push $1
  FileOpen $1 "$Journal" a
  FileSeek $1 0 END
  FileWrite $1 "$0$\r$\n"
  FileClose $1
  Pop $1
  Pop $0
FunctionEnd

!macro QxJournal LINE
  Push `${LINE}`
  Call QxJournalLine
!macroend

; Creates a folder (and the ones above it) and notes every folder it created.
Function QxMakeDir
  Exch $0
  Push $1
  ${IfNot} ${FileExists} "$0\*.*"
    ${GetParent} "$0" $1
    ${If} $1 != ""
    ${AndIf} $1 != "$0"
      Push $1
      Call QxMakeDir
    ${EndIf}
    ClearErrors
    CreateDirectory "$0"
    ${IfNot} ${Errors}
      !insertmacro QxJournal "D$0"
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

!macro QxMakeDir DIR
  Push `${DIR}`
  Call QxMakeDir
!macroend

; Undoes everything in the journal: unregisters the libraries this run registered, removes the
; files it added, puts back the files it replaced and registers those again, removes a
; plugins.ini it wrote and the folders it created.
Function QxRollBack
  Push $0
  Push $1
  Push $2
  Push $3
  !insertmacro QxLog "Rolling back the changes of this run."
  ; The working folder may be one this run created; a folder in use cannot be removed.
  SetOutPath "$TEMP"
  ; 1. Unregister what this run registered.
  FileOpen $0 "$Journal" r
  ${Do}
    ClearErrors
    FileRead $0 $1
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    ${TrimNewLines} "$1" $1
    StrCpy $2 $1 1
    StrCpy $3 $1 "" 1
    ${If} $2 == "R"
      ClearErrors
      UnRegDLL "$3"
      ${If} ${Errors}
        IntOp $RollBackFailures $RollBackFailures + 1
        !insertmacro QxLog "Could not unregister $3"
      ${Else}
        !insertmacro QxLog "Unregistered $3"
      ${EndIf}
    ${EndIf}
  ${Loop}
  FileClose $0
  ; 1b. A registration of someone else's that this run replaced (the host's QXConn) comes back.
  FileOpen $0 "$Journal" r
  ${Do}
    ClearErrors
    FileRead $0 $1
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    ${TrimNewLines} "$1" $1
    StrCpy $2 $1 1
    StrCpy $3 $1 "" 1
    ${If} $2 == "X"
      Push $3
      Call QxImportRegistration
      Pop $2
      ${If} $2 != 0
        IntOp $RollBackFailures $RollBackFailures + 1
      ${EndIf}
    ${EndIf}
  ${Loop}
  FileClose $0
  ; 2. Files and plugins.ini.
  FileOpen $0 "$Journal" r
  ${Do}
    ClearErrors
    FileRead $0 $1
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    ${TrimNewLines} "$1" $1
    StrCpy $2 $1 1
    StrCpy $3 $1 "" 1
    ${If} $2 == "N"
    ${OrIf} $2 == "I"
      ClearErrors
      Delete "$3"
      ${If} ${Errors}
        IntOp $RollBackFailures $RollBackFailures + 1
        !insertmacro QxLog "Could not remove $3"
      ${Else}
        !insertmacro QxLog "Removed $3"
      ${EndIf}
    ${ElseIf} $2 == "O"
      FileRead $0 $1
      ${TrimNewLines} "$1" $1
      StrCpy $1 $1 "" 1
      ClearErrors
      CopyFiles /SILENT "$1" "$3"
      ${If} ${Errors}
        IntOp $RollBackFailures $RollBackFailures + 1
        !insertmacro QxLog "Could not put back $3"
      ${Else}
        !insertmacro QxLog "Put back $3"
      ${EndIf}
    ${EndIf}
  ${Loop}
  FileClose $0
  ; 3. A library that was put back is registered again, as it was before this run.
  FileOpen $0 "$Journal" r
  ${Do}
    ClearErrors
    FileRead $0 $1
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    ${TrimNewLines} "$1" $1
    StrCpy $2 $1 1
    StrCpy $3 $1 "" 1
    ${If} $2 == "R"
    ${AndIf} ${FileExists} "$3"
      ClearErrors
      RegDLL "$3"
      ${If} ${Errors}
        IntOp $RollBackFailures $RollBackFailures + 1
        !insertmacro QxLog "Could not register the previous $3 again"
      ${Else}
        !insertmacro QxLog "Registered the previous $3 again"
      ${EndIf}
    ${EndIf}
  ${Loop}
  FileClose $0
  ; 4. Folders this run created, deepest first (they were noted parent first); only empty ones go.
  StrCpy $2 0
  FileOpen $0 "$Journal" r
  ${Do}
    ClearErrors
    FileRead $0 $1
    ${If} ${Errors}
      ${Break}
    ${EndIf}
    ${TrimNewLines} "$1" $1
    StrCpy $3 $1 1
    ${If} $3 == "D"
      StrCpy $3 $1 "" 1
      Push $3
      IntOp $2 $2 + 1
    ${EndIf}
  ${Loop}
  FileClose $0
  ${DoWhile} $2 > 0
    Pop $3
    RMDir "$3"
    IntOp $2 $2 - 1
  ${Loop}
  ; Our folders are empty again unless a file could not be removed, which counted above already.
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Ends the run after a failure: rolls back, says why and what the roll-back achieved, and exits
; with the code. TEXT goes to the log (English, for IT), MSG to the message box in the setup's
; language; the path concerned is in $FailPath.
!macro QxFail CODE TEXT MSG
  !insertmacro QxLog "Error: ${TEXT}"
  StrCpy $RollBackFailures 0
  Call QxRollBack
  ${If} $RollBackFailures == 0
    !insertmacro QxLog "Setup ended with exit code ${CODE}; nothing of this run remains."
    MessageBox MB_OK|MB_ICONSTOP "${MSG}$\r$\n$\r$\n$(QxRolledBack)" /SD IDOK
  ${Else}
    !insertmacro QxLog "Setup ended with exit code ${CODE}; $RollBackFailures step(s) of the roll-back failed: see the lines above."
    MessageBox MB_OK|MB_ICONSTOP "${MSG}$\r$\n$\r$\n$(QxRollBackIncomplete)" /SD IDOK
  ${EndIf}
  SetErrorLevel ${CODE}
  Quit
!macroend

; Copies one file into DIR as NAME. A file that is already there is first saved for a roll-back;
; one that cannot be opened for writing (a running program or a loaded library) ends the run.
!macro QxPut DIR SRC NAME
  !insertmacro QxMakeDir "${DIR}"
  ${If} ${FileExists} "${DIR}\${NAME}"
    ClearErrors
    FileOpen $R8 "${DIR}\${NAME}" a
    ${If} ${Errors}
      StrCpy $FailPath "${DIR}\${NAME}"
      !insertmacro QxFail ${QX_EXIT_FILE_IN_USE} "${DIR}\${NAME} is in use and cannot be replaced. Close the imaging host and every program that uses it, then run setup again." "$(QxFileInUse)"
    ${EndIf}
    FileClose $R8
    GetTempFileName $R9 "$PLUGINSDIR"
    CopyFiles /SILENT "${DIR}\${NAME}" "$R9"
    !insertmacro QxJournal "O${DIR}\${NAME}"
    !insertmacro QxJournal "=$R9"
  ${Else}
    !insertmacro QxJournal "N${DIR}\${NAME}"
  ${EndIf}
  SetOutPath "${DIR}"
  ClearErrors
  File "/oname=${NAME}" "${SRC}"
  ${If} ${Errors}
    StrCpy $FailPath "${DIR}\${NAME}"
    !insertmacro QxFail ${QX_EXIT_FILE_IN_USE} "${DIR}\${NAME} could not be written." "$(QxFileNotWritten)"
  ${EndIf}
!macroend

!macro QxRegister PATH
  ; Noted before the attempt: a registration that fails half way may already have changed or
  ; removed the class keys of the version it replaces, so the roll-back must register that
  ; version again in any case.
  !insertmacro QxJournal "R${PATH}"
  ClearErrors
  RegDLL "${PATH}"
  ${If} ${Errors}
    StrCpy $FailPath "${PATH}"
    !insertmacro QxFail ${QX_EXIT_REGISTRATION} "${PATH} could not be registered (its DllRegisterServer failed)." "$(QxNotRegistered)"
  ${EndIf}
  !insertmacro QxLog "Registered ${PATH}"
!macroend

; Saves the registration of a QXConn that is not ours (the host's own, same class identifier,
; whatever its server) before ours replaces it: class, ProgIDs, type library and interface, as
; reg files in $PluginDir\HostRegistration. An earlier installation of ours that saved it already
; keeps what it saved; a registration of our own copy is nothing to save.
!macro QxSaveKey KEY FILE
  nsExec::Exec '"$SYSDIR\reg.exe" export "HKLM\SOFTWARE\Classes\${KEY}" "$PluginDir\HostRegistration\${FILE}" /reg:32 /y'
  Pop $2
  ${If} $2 == 0
    !insertmacro QxJournal "N$PluginDir\HostRegistration\${FILE}"
    !insertmacro QxJournal "X$PluginDir\HostRegistration\${FILE}"
  ${EndIf}
!macroend

Function QxSaveHostConnRegistration
  Push $0
  Push $1
  Push $2
  ReadRegStr $HostConnSaved HKLM "${QX_UNINST_KEY}" "HostQXConnSaved"
  ${If} $HostConnSaved == 1
  ${AndIf} ${FileExists} "$PluginDir\HostRegistration\*.reg"
    !insertmacro QxLog "The host's own QXConn registration was saved by the earlier installation."
    Goto done
  ${EndIf}
  StrCpy $HostConnSaved ""
  ReadRegStr $0 HKLM "SOFTWARE\Classes\CLSID\${QX_CONN_CLSID}\InprocServer32" ""
  ReadRegStr $1 HKLM "SOFTWARE\Classes\CLSID\${QX_CONN_CLSID}\LocalServer32" ""
  ${If} $0 == ""
  ${AndIf} $1 == ""
    Goto done
  ${EndIf}
  ${If} $0 == "$SharedDir\QXConn.dll"
    Goto done
  ${EndIf}
  !insertmacro QxMakeDir "$PluginDir\HostRegistration"
  !insertmacro QxSaveKey "CLSID\${QX_CONN_CLSID}" "class.reg"
  !insertmacro QxSaveKey "QXConn.Conn" "progid.reg"
  !insertmacro QxSaveKey "QXConn.Conn.1" "progid1.reg"
  !insertmacro QxSaveKey "TypeLib\${QX_CONN_TYPELIB}" "typelib.reg"
  !insertmacro QxSaveKey "Interface\${QX_CONN_IID}" "interface.reg"
  ${If} ${FileExists} "$PluginDir\HostRegistration\class.reg"
    StrCpy $HostConnSaved 1
    !insertmacro QxLog "Saved the registration of the host's own QXConn ($0$1); uninstalling puts it back."
  ${Else}
    StrCpy $FailPath "$0$1"
    !insertmacro QxFail ${QX_EXIT_REGISTRATION} "The registration of the installed QXConn ($0$1) could not be saved, so it would be lost." "$(QxHostConnNotSaved)"
  ${EndIf}
done:
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Counts one use of a shared library in SharedDLLs, once per installation. A library that was
; there before, uncounted and not from an earlier installation of ours, belongs to someone else
; as well: it starts at one.
!macro QxCountSharedDll NAME
  ClearErrors
  ReadRegDWORD $0 HKLM "${QX_SHARED_DLLS}" "$SharedDir\${NAME}"
  ${If} ${Errors}
    StrCpy $0 0
    ${If} $PreviousVersion == ""
      ClearErrors
      ${WordFind} "$SharedFound" "|${NAME}|" "E*" $1
      ${IfNot} ${Errors}
        StrCpy $0 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  IntOp $0 $0 + 1
  WriteRegDWORD HKLM "${QX_SHARED_DLLS}" "$SharedDir\${NAME}" $0
  !insertmacro QxLog "SharedDLLs: $SharedDir\${NAME} used by $0 installation(s)."
!macroend

; The plug-in's folder takes the permissions of Program Files when it lies there. A host folder
; elsewhere (D:\Quendrix 3, C:\Quendrix) usually lets every user change files, so the plug-in's
; folder gets its own list: Administrators and SYSTEM full control, Users read & execute, nothing
; inherited, everything below inheriting it. Well-known SIDs, so that it works in every language
; of Windows. A failure is a warning: the plug-in works, the folder is only less protected.
!macro QxIsBelow DIR PARENT RESULT
  StrLen $R1 "${PARENT}"
  StrCpy $R2 "${DIR}" $R1
  StrCpy $R3 "${DIR}" 1 $R1
  ${If} $R1 > 0
  ${AndIf} $R2 == "${PARENT}"
  ${AndIf} $R3 == "\"
    StrCpy ${RESULT} 1
  ${EndIf}
!macroend

Function QxProtectPluginFolder
  Push $0
  Push $1
  StrCpy $0 0
  !insertmacro QxIsBelow "$PluginDir" "$PROGRAMFILES32" $0
  !insertmacro QxIsBelow "$PluginDir" "$PROGRAMFILES64" $0
  ${If} $0 == 1
    !insertmacro QxLog "Plug-in folder permissions: inherited from Program Files."
  ${Else}
    StrCpy $1 '"$SYSDIR\icacls.exe" "$PluginDir" /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX'
    nsExec::Exec '$1'
    Pop $0
    ${If} $0 == 0
      !insertmacro QxLog "Plug-in folder permissions: Administrators and SYSTEM full control, Users read & execute (the host's folder is outside Program Files)."
    ${Else}
      !insertmacro QxLog "Warning: the plug-in folder's permissions could not be set (icacls: $0); users may change its files."
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

!include "${QX_FILES_NSH}"

; ----------------------------------------------------------------------------------------------
; Finding the host's folder.

; The folder that holds plugins.ini next to an already registered QXConn, as QXConn itself looks
; for it: {its folder}\plugins\plugins.ini names the host in {its folder}.
Function QxHostFromRegisteredConn
  Push $0
  Push $1
  ReadRegStr $0 HKLM "SOFTWARE\Classes\QXConn.Conn\CLSID" ""
  ${If} $0 != ""
    ReadRegStr $1 HKLM "SOFTWARE\Classes\CLSID\$0\InprocServer32" ""
    ${If} $1 != ""
      ${GetParent} "$1" $1
      ${If} ${FileExists} "$1\plugins\plugins.ini"
        StrCpy $HostDir "$1"
        StrCpy $HostFoundBy "found through plugins.ini next to the registered QXConn"
        ReadINIStr $HostCompany "$1\plugins\plugins.ini" "Settings" "Company"
        ReadINIStr $HostApp "$1\plugins\plugins.ini" "Settings" "HostApp"
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

; The known host products, in the order QXConn probes them: the first whose path value names an
; executable gives the host's folder and the names for a new plugins.ini.
!macro QxProbeHost KEY VALUE COMPANY APP
  ${If} $HostCompany == ""
    ReadRegStr $0 HKLM "${KEY}" "${VALUE}"
    ${If} $0 != ""
      ${GetParent} "$0" $1
      StrCpy $HostCompany "${COMPANY}"
      StrCpy $HostApp "${APP}"
      ${If} $HostDir == ""
      ${AndIf} $1 != ""
        StrCpy $HostDir "$1"
        StrCpy $HostFoundBy "found through HKLM\${KEY}"
      ${EndIf}
    ${EndIf}
  ${EndIf}
!macroend

Function QxProbeHostProducts
  Push $0
  Push $1
  !insertmacro QxProbeHost "SOFTWARE\Velmar Data AB\Quendrix 3" "QuendrixPath" "Velmar Data AB" "Quendrix 3"
  !insertmacro QxProbeHost "SOFTWARE\Quendrix AB\Quendrix 3" "QuendrixPath" "Quendrix AB" "Quendrix 3"
  !insertmacro QxProbeHost "SOFTWARE\Pellwick Imaging\Olvex Dental Enterprise Viewer 3" "OlvexViewPath" "Pellwick Imaging" "Olvex Dental Enterprise Viewer 3"
  !insertmacro QxProbeHost "SOFTWARE\Brennic\Pixmora 3" "PixmoraPath" "Brennic" "Pixmora 3"
  !insertmacro QxProbeHost "SOFTWARE\Velmar data AB\Corvane 3" "CorvanePath" "Velmar data AB" "Corvane 3"
  !insertmacro QxProbeHost "SOFTWARE\Velmar Data AB\Corvane 3" "CorvanePath" "Velmar Data AB" "Corvane 3"
  !insertmacro QxProbeHost "SOFTWARE\Quendrix AB\Corvane 3" "CorvanePath" "Quendrix AB" "Corvane 3"
  Pop $1
  Pop $0
FunctionEnd

Function .onInit
  SetRegView 32
  !insertmacro QxLogPathFromCommandLine
  !insertmacro QxLanguageFromCommandLine
  !insertmacro QxLog "${QX_PRODUCT} setup ${QX_VERSION}"

  ReadRegStr $PreviousVersion HKLM "${QX_UNINST_KEY}" "DisplayVersion"
  ${If} $PreviousVersion != ""
    ${VersionCompare} "${QX_VERSION}" "$PreviousVersion" $0
    ${If} $0 == 2
      !insertmacro QxLog "Error: the newer version $PreviousVersion is installed; setup ${QX_VERSION} changes nothing."
      MessageBox MB_OK|MB_ICONSTOP "$(QxNewerInstalled)" /SD IDOK
      SetErrorLevel ${QX_EXIT_NEWER_INSTALLED}
      Quit
    ${EndIf}
    !insertmacro QxLog "Version $PreviousVersion is installed: upgrading in place."
  ${EndIf}

  ; The host's folder: the command line, the previous installation, plugins.ini next to a
  ; registered QXConn, the host's registry key, a default.
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/HOSTDIR=" $0
  ${IfNot} ${Errors}
  ${AndIf} $0 != ""
    StrCpy $HostDir "$0"
    StrCpy $HostFoundBy "given with /HOSTDIR"
  ${ElseIf} $INSTDIR != ""
    StrCpy $HostDir "$INSTDIR"
    StrCpy $HostFoundBy "given with /D"
  ${EndIf}
  ${If} $HostDir == ""
    ReadRegStr $0 HKLM "${QX_UNINST_KEY}" "HostFolder"
    ${If} $0 != ""
      StrCpy $HostDir "$0"
      StrCpy $HostFoundBy "the previous installation's"
    ${EndIf}
  ${EndIf}
  ${If} $HostDir == ""
    Call QxHostFromRegisteredConn
  ${EndIf}
  Call QxProbeHostProducts
  ${If} $HostDir == ""
    StrCpy $HostDir "$PROGRAMFILES32\${QX_DEFAULT_COMPANY}\${QX_DEFAULT_HOSTAPP}"
    StrCpy $HostFoundBy "the default: no imaging host found"
  ${EndIf}
  ${If} $HostCompany == ""
    StrCpy $HostCompany "${QX_DEFAULT_COMPANY}"
  ${EndIf}
  ${If} $HostApp == ""
    StrCpy $HostApp "${QX_DEFAULT_HOSTAPP}"
  ${EndIf}
  StrCpy $INSTDIR "$HostDir"
  Call QxChooseKit
  Call QxChooseTwain
FunctionEnd

; ----------------------------------------------------------------------------------------------
; Pages

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "$(QxWelcome)"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_HEADER_TEXT "$(QxHostPage)"
!define MUI_PAGE_HEADER_SUBTEXT "$(QxHostPageSub)"
!define MUI_DIRECTORYPAGE_TEXT_TOP "$(QxHostPageTop)"
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "$(QxHostPageFolder)"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "$(QxUninstallTop)"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"
!include /CHARSET=UTF8 "${__FILEDIR__}/setup_texts.nsh"

; ----------------------------------------------------------------------------------------------
; Sections

Section "$(QxSecMain)" SecMain
  SectionIn RO
  ${If} $INSTDIR != $HostDir
    StrCpy $HostFoundBy "chosen on the directory page"
  ${EndIf}
  StrCpy $HostDir "$INSTDIR"
  StrCpy $PluginDir "$HostDir\plugins\QRT4400X"
  StrCpy $SharedDir "$COMMONFILES32\${QX_COMPANY}\QX Components"
  StrCpy $KitDir "$PluginDir\Kit"
  StrCpy $TwainDir "$WINDIR\twain_32\Quendrix"
  InitPluginsDir
  StrCpy $Journal "$PLUGINSDIR\journal.txt"
  Delete "$Journal"
  !insertmacro QxLog "Host folder: $HostDir ($HostFoundBy)"
  !insertmacro QxLog "Plug-in folder: $PluginDir"
  !insertmacro QxLog "Shared folder: $SharedDir"

  ; Created by us earlier or now: the uninstaller may remove it again when it is empty.
  ReadRegStr $HostDirCreated HKLM "${QX_UNINST_KEY}" "HostFolderCreated"
  ${IfNot} ${FileExists} "$HostDir\*.*"
    StrCpy $HostDirCreated 1
  ${EndIf}

  StrCpy $SharedFound "|"
  ${ForEach} $0 1 3 + 1
    ${Select} $0
      ${Case} 1
        StrCpy $1 "QXConn.dll"
      ${Case} 2
        StrCpy $1 "QxAccessControl.dll"
      ${Default}
        StrCpy $1 "QXLink.dll"
    ${EndSelect}
    ${If} ${FileExists} "$SharedDir\$1"
      StrCpy $SharedFound "$SharedFound$1|"
    ${EndIf}
  ${Next}

  !insertmacro QxInstallPluginFiles
  !insertmacro QxPut "$PluginDir\Driver" "${QX_DRIVER_DIR}/QRT4400X.inf" "QRT4400X.inf"
  !insertmacro QxPut "$SharedDir" "${QX_SHARED_BIN}/QXConn.dll" "QXConn.dll"
  !insertmacro QxPut "$SharedDir" "${QX_SHARED_BIN}/QxAccessControl.dll" "QxAccessControl.dll"
  !insertmacro QxPut "$SharedDir" "${QX_SHARED_BIN}/QXLink.dll" "QXLink.dll"

  ; plugins.ini belongs to the host and every plug-in in its folder: written only when absent.
  ReadRegStr $PluginsIniCreated HKLM "${QX_UNINST_KEY}" "PluginsIniCreated"
  ${If} ${FileExists} "$HostDir\plugins\plugins.ini"
    !insertmacro QxLog "Kept the existing $HostDir\plugins\plugins.ini"
  ${Else}
    WriteINIStr "$HostDir\plugins\plugins.ini" "Settings" "Company" "$HostCompany"
    WriteINIStr "$HostDir\plugins\plugins.ini" "Settings" "HostApp" "$HostApp"
    FlushINI "$HostDir\plugins\plugins.ini"
    !insertmacro QxJournal "I$HostDir\plugins\plugins.ini"
    StrCpy $PluginsIniCreated 1
    !insertmacro QxLog "Wrote $HostDir\plugins\plugins.ini (Company=$HostCompany, HostApp=$HostApp)"
  ${EndIf}

  ; QXLink needs QXConn; QXConn drives the access-control component.
  Call QxProtectPluginFolder
  Call QxSaveHostConnRegistration
  SetOutPath "$SharedDir"
  !insertmacro QxRegister "$SharedDir\QXConn.dll"
  !insertmacro QxRegister "$SharedDir\QxAccessControl.dll"
  !insertmacro QxRegister "$SharedDir\QXLink.dll"
SectionEnd

; Off unless asked for: /KIT on the command line, the components page, or an earlier installation
; that had it. A practice's machine gets no simulated sensor.
Section /o "$(QxSecKit)" SecKit
  !insertmacro QxInstallKitFiles
SectionEnd

Function QxChooseKit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/KIT" $0
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecKit}
    !insertmacro QxLog "The integrator's kit was asked for with /KIT."
  ${Else}
    ReadRegStr $0 HKLM "${QX_UNINST_KEY}" "KitInstalled"
    ${If} $0 == 1
      !insertmacro SelectSection ${SecKit}
      !insertmacro QxLog "The integrator's kit stays: the installed version has it."
    ${EndIf}
  ${EndIf}
FunctionEnd

; An older kit is not left behind when the kit was not chosen this time.
Section "-Kit not chosen"
  ${IfNot} ${SectionIsSelected} ${SecKit}
    !insertmacro QxRemoveKitFiles "$PluginDir" "$KitDir"
  ${EndIf}
SectionEnd

; The TWAIN source, where every 32-bit TWAIN application's source manager finds it. It takes the
; sensor library, the language files and the settings from the plug-in's folder, which it finds
; through the uninstall entry. On unless /NOTWAIN leaves it out or the installed version was
; installed without it.
Section "$(QxSecTwain)" SecTwain
  !insertmacro QxPut "$TwainDir" "${QX_BIN}/QRT4400X.ds" "QRT4400X.ds"
  !insertmacro QxLog "TWAIN source: $TwainDir"
SectionEnd

Function QxChooseTwain
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NOTWAIN" $0
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecTwain}
    !insertmacro QxLog "The TWAIN source is left out (/NOTWAIN)."
    Return
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/TWAIN" $0
  ${IfNot} ${Errors}
    !insertmacro QxLog "The TWAIN source was asked for with /TWAIN."
    Return
  ${EndIf}
  ReadRegStr $0 HKLM "${QX_UNINST_KEY}" "TwainInstalled"
  ${If} $0 == 0
    !insertmacro UnselectSection ${SecTwain}
    !insertmacro QxLog "The TWAIN source stays out: the installed version has none."
  ${EndIf}
FunctionEnd

; An older TWAIN source is not left behind when it was not chosen this time; the folder goes when
; nothing else lies in it. One an application holds open stays, and the log says so.
Section "-TWAIN source not chosen"
  ${IfNot} ${SectionIsSelected} ${SecTwain}
  ${AndIf} ${FileExists} "$TwainDir\QRT4400X.ds"
    ClearErrors
    Delete "$TwainDir\QRT4400X.ds"
    ${If} ${Errors}
      !insertmacro QxLog "Warning: $TwainDir\QRT4400X.ds is in use and stays; remove it once no imaging program has it open."
    ${Else}
      !insertmacro QxLog "Removed the TWAIN source $TwainDir\QRT4400X.ds (not chosen)."
    ${EndIf}
    RMDir "$TwainDir"
  ${EndIf}
SectionEnd

; The names of the driver store's oem*.inf files that are not in KNOWN ("|a.inf|b.inf|"), each
; followed by "|"; with KNOWN "|", all of them after a leading "|".
Function QxStoreInfNames
  Exch $0
  Push $1
  Push $2
  Push $3
  StrCpy $3 ""
  ${If} $0 == "|"
    StrCpy $3 "|"
  ${EndIf}
  FindFirst $1 $2 "$WINDIR\INF\oem*.inf"
  ${DoWhile} $2 != ""
    ClearErrors
    ${WordFind} "$0" "|$2|" "E*" $R0
    ${If} ${Errors}
    ${OrIf} $0 == "|"
      StrCpy $3 "$3$2|"
    ${EndIf}
    FindNext $1 $2
  ${Loop}
  FindClose $1
  StrCpy $0 $3
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

Section "$(QxSecDriver)" SecDriver
  ; The package lies in the plug-in's Driver folder in any case; here it goes to the driver store.
  ; pnputil is a 64-bit program on 64-bit Windows: this 32-bit setup reaches it through Sysnative.
  StrCpy $0 "$WINDIR\Sysnative\pnputil.exe"
  ${IfNot} ${FileExists} "$0"
    StrCpy $0 "$SYSDIR\pnputil.exe"
  ${EndIf}
  ${If} ${FileExists} "$0"
    ; The store's copy gets a name oem<n>.inf: the one that was not there before is ours. A package
    ; that was in the store already (the same INF added by someone else) is not ours to remove.
    Push "|"
    Call QxStoreInfNames
    Pop $2
    nsExec::ExecToLog '"$0" -i -a "$PluginDir\Driver\QRT4400X.inf"'
    Pop $1
    ${If} $1 == 0
      Push "$2"
      Call QxStoreInfNames
      Pop $3
      ReadRegStr $4 HKLM "${QX_UNINST_KEY}" "DriverPackages"
      ${If} $3 != ""
        ${If} $4 == ""
          StrCpy $4 "$3"
        ${Else}
          StrCpy $4 "$4$3"
        ${EndIf}
        !insertmacro QxLog "Driver package added to the driver store as $3"
      ${Else}
        !insertmacro QxLog "The driver package was in the driver store already; uninstalling leaves it there."
      ${EndIf}
      StrCpy $DriverPackages "$4"
    ${Else}
      !insertmacro QxLog "Warning: pnputil could not add the driver package ($1). Install $PluginDir\Driver\QRT4400X.inf from the Device Manager when the sensor is attached."
    ${EndIf}
  ${Else}
    !insertmacro QxLog "pnputil is not present on this system: the driver package was not added to the driver store; it lies in $PluginDir\Driver."
  ${EndIf}
SectionEnd

Section "-Finish"
  ClearErrors
  WriteUninstaller "$PluginDir\${QX_UNINSTALLER}"
  ${If} ${Errors}
    !insertmacro QxLog "Warning: the uninstaller could not be written."
  ${EndIf}
  WriteRegStr HKLM "${QX_UNINST_KEY}" "DisplayName" "${QX_PRODUCT}"
  WriteRegStr HKLM "${QX_UNINST_KEY}" "DisplayVersion" "${QX_VERSION}"
  WriteRegStr HKLM "${QX_UNINST_KEY}" "Publisher" "${QX_COMPANY}"
  WriteRegStr HKLM "${QX_UNINST_KEY}" "DisplayIcon" "$PluginDir\${QX_PLUGIN_EXE}"
  WriteRegStr HKLM "${QX_UNINST_KEY}" "InstallLocation" "$PluginDir"
  WriteRegStr HKLM "${QX_UNINST_KEY}" "UninstallString" '"$PluginDir\${QX_UNINSTALLER}"'
  WriteRegStr HKLM "${QX_UNINST_KEY}" "QuietUninstallString" '"$PluginDir\${QX_UNINSTALLER}" /S'
  WriteRegStr HKLM "${QX_UNINST_KEY}" "HelpLink" "$PluginDir\$(QxHelpFile)"
  WriteRegStr HKLM "${QX_UNINST_KEY}" "URLInfoAbout" "${QX_ABOUT_URL}"
  WriteRegStr HKLM "${QX_UNINST_KEY}" "Language" "$LANGUAGE"
  WriteRegDWORD HKLM "${QX_UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${QX_UNINST_KEY}" "NoRepair" 1
  ${WordFind} "${QX_VERSION}" "." "+1" $1
  ${WordFind} "${QX_VERSION}" "." "+2" $2
  WriteRegDWORD HKLM "${QX_UNINST_KEY}" "VersionMajor" $1
  WriteRegDWORD HKLM "${QX_UNINST_KEY}" "VersionMinor" $2
  ${GetSize} "$PluginDir" "/S=0K" $0 $1 $2
  ${GetSize} "$SharedDir" "/S=0K" $3 $1 $2
  IntOp $0 $0 + $3
  ${If} ${SectionIsSelected} ${SecTwain}
    ${GetSize} "$TwainDir" "/S=0K" $3 $1 $2
    IntOp $0 $0 + $3
  ${EndIf}
  WriteRegDWORD HKLM "${QX_UNINST_KEY}" "EstimatedSize" $0
  ; What the uninstaller needs to find again.
  WriteRegStr HKLM "${QX_UNINST_KEY}" "HostFolder" "$HostDir"
  WriteRegStr HKLM "${QX_UNINST_KEY}" "SharedFolder" "$SharedDir"
  ${If} $PluginsIniCreated == 1
    WriteRegStr HKLM "${QX_UNINST_KEY}" "PluginsIniCreated" "1"
  ${EndIf}
  ${If} $HostDirCreated == 1
    WriteRegStr HKLM "${QX_UNINST_KEY}" "HostFolderCreated" "1"
  ${EndIf}
  ${If} $HostConnSaved == 1
    WriteRegStr HKLM "${QX_UNINST_KEY}" "HostQXConnSaved" "1"
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecKit}
    WriteRegStr HKLM "${QX_UNINST_KEY}" "KitInstalled" "1"
  ${Else}
    DeleteRegValue HKLM "${QX_UNINST_KEY}" "KitInstalled"
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecTwain}
    WriteRegStr HKLM "${QX_UNINST_KEY}" "TwainInstalled" "1"
  ${Else}
    WriteRegStr HKLM "${QX_UNINST_KEY}" "TwainInstalled" "0"
  ${EndIf}
  ${If} $DriverPackages != ""
    WriteRegStr HKLM "${QX_UNINST_KEY}" "DriverPackages" "$DriverPackages"
  ${EndIf}
  ; Counted once per installation: an upgrade or repair of a counted one counts nothing again.
  ReadRegStr $0 HKLM "${QX_UNINST_KEY}" "SharedDllsCounted"
  ${If} $0 != 1
    !insertmacro QxCountSharedDll "QXConn.dll"
    !insertmacro QxCountSharedDll "QxAccessControl.dll"
    !insertmacro QxCountSharedDll "QXLink.dll"
    WriteRegStr HKLM "${QX_UNINST_KEY}" "SharedDllsCounted" "1"
  ${EndIf}
  !insertmacro QxLog "${QX_PRODUCT} ${QX_VERSION} installed."
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} "$(QxSecMainText)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecKit} "$(QxSecKitText)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDriver} "$(QxSecDriverText)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecTwain} "$(QxSecTwainText)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; ----------------------------------------------------------------------------------------------
; Uninstaller. It runs from the plug-in's folder ($INSTDIR).

Function un.onInit
  SetRegView 32
  !insertmacro QxLogPathFromCommandLine
  ReadRegStr $R1 HKLM "${QX_UNINST_KEY}" "Language"
  ${If} $R1 == 1031
  ${OrIf} $R1 == 1033
    StrCpy $LANGUAGE $R1
  ${EndIf}
  !insertmacro QxLanguageFromCommandLine
FunctionEnd

; Removes from the driver store the packages our setup added (recorded at install as their
; oem<n>.inf names), each only while it still names the sensor's hardware identifier; no other.
Var FoundHardwareId
Function un.QxFindHardwareIdLine
  ClearErrors
  ${WordFind} "$R9" "${QX_SENSOR_HWID}" "E*" $R0
  ${IfNot} ${Errors}
    StrCpy $FoundHardwareId 1
    StrCpy $0 StopLineFind
  ${EndIf}
  Push $0
FunctionEnd

Function un.QxRemoveDriverPackage
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  ReadRegStr $1 HKLM "${QX_UNINST_KEY}" "DriverPackages"
  ${If} $1 == ""
    !insertmacro QxUnLog "No driver package of this setup is in the driver store."
    Goto done
  ${EndIf}
  StrCpy $0 "$WINDIR\Sysnative\pnputil.exe"
  ${IfNot} ${FileExists} "$0"
    StrCpy $0 "$SYSDIR\pnputil.exe"
  ${EndIf}
  ${IfNot} ${FileExists} "$0"
    !insertmacro QxUnLog "pnputil is not present on this system: no driver package to remove from the driver store."
    Goto done
  ${EndIf}
  ${ForEach} $4 1 20 + 1
    ClearErrors
    ${WordFind} "$1" "|" "E+$4" $2
    ${If} ${Errors}
    ${OrIf} $2 == ""
      ${Break}
    ${EndIf}
    StrCpy $FoundHardwareId 0
    ${If} ${FileExists} "$WINDIR\INF\$2"
      ${LineFind} "$WINDIR\INF\$2" "/NUL" "1:-1" "un.QxFindHardwareIdLine"
    ${EndIf}
    ${If} $FoundHardwareId == 1
      nsExec::ExecToLog '"$0" -d "$2"'
      Pop $3
      !insertmacro QxUnLog "Removed the driver package $2 from the driver store ($3)."
    ${Else}
      !insertmacro QxUnLog "The driver package $2 is no longer ours in the driver store: left alone."
    ${EndIf}
  ${Next}
done:
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Leaves on the stack 1 when uninstalling removes the shared library PATH (this installation was
; its last user in SharedDLLs, or it was never counted), else 0. Changes nothing.
Function un.QxSharedDllGoes
  Exch $0
  Push $1
  ReadRegStr $1 HKLM "${QX_UNINST_KEY}" "SharedDllsCounted"
  ${If} $1 != 1
    StrCpy $0 1
  ${Else}
    ClearErrors
    ReadRegDWORD $1 HKLM "${QX_SHARED_DLLS}" "$0"
    ${If} ${Errors}
    ${OrIf} $1 <= 1
      StrCpy $0 1
    ${Else}
      StrCpy $0 0
    ${EndIf}
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; Ends the uninstall before it changes anything when FILE is in use (open for writing fails).
Function un.QxCheckNotInUse
  Exch $0
  Push $1
  ${If} $InUse == ""
  ${AndIf} ${FileExists} "$0"
    ClearErrors
    FileOpen $1 "$0" a
    ${If} ${Errors}
      StrCpy $InUse "$0"
    ${Else}
      FileClose $1
    ${EndIf}
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd

!macro QxCheckNotInUse PATH
  Push `${PATH}`
  Call un.QxCheckNotInUse
!macroend

; $1 = the shared library number $0 in the order of unregistering (1 QXLink, 2 access control,
; 3 QXConn).
Function un.QxSharedDllName
  ${Select} $0
    ${Case} 1
      StrCpy $1 "QXLink.dll"
    ${Case} 2
      StrCpy $1 "QxAccessControl.dll"
    ${Default}
      StrCpy $1 "QXConn.dll"
  ${EndSelect}
FunctionEnd

Section Uninstall
  !insertmacro QxUnLog "${QX_PRODUCT} uninstall"
  SetOutPath "$TEMP"
  ReadRegStr $HostDir HKLM "${QX_UNINST_KEY}" "HostFolder"
  ${If} $HostDir == ""
    ${GetParent} "$INSTDIR" $HostDir
    ${GetParent} "$HostDir" $HostDir
  ${EndIf}
  ReadRegStr $SharedDir HKLM "${QX_UNINST_KEY}" "SharedFolder"
  ${If} $SharedDir == ""
    StrCpy $SharedDir "$COMMONFILES32\${QX_COMPANY}\QX Components"
  ${EndIf}
  ReadRegStr $PluginsIniCreated HKLM "${QX_UNINST_KEY}" "PluginsIniCreated"
  ReadRegStr $HostDirCreated HKLM "${QX_UNINST_KEY}" "HostFolderCreated"
  ReadRegStr $HostConnSaved HKLM "${QX_UNINST_KEY}" "HostQXConnSaved"
  StrCpy $PluginDir "$INSTDIR"
  StrCpy $KitDir "$PluginDir\Kit"
  StrCpy $TwainDir "$WINDIR\twain_32\Quendrix"
  ReadINIStr $HostCompany "$HostDir\plugins\plugins.ini" "Settings" "Company"
  ${If} $HostCompany == ""
    StrCpy $HostCompany "${QX_DEFAULT_COMPANY}"
  ${EndIf}

  ; Nothing is changed while a file that would go is in use: a running plug-in, a library the
  ; host or a practice-management program has loaded, the TWAIN source an imaging program has
  ; open.
  StrCpy $InUse ""
  !insertmacro QxCheckPluginFiles "$PluginDir"
  !insertmacro QxCheckKitFiles "$PluginDir" "$KitDir"
  !insertmacro QxCheckNotInUse "$TwainDir\QRT4400X.ds"
  ${ForEach} $0 1 3 + 1
    Call un.QxSharedDllName
    Push "$SharedDir\$1"
    Call un.QxSharedDllGoes
    Pop $2
    ${If} $2 == 1
      !insertmacro QxCheckNotInUse "$SharedDir\$1"
    ${EndIf}
  ${Next}
  ${If} $InUse != ""
    !insertmacro QxUnLog "Error: $InUse is in use; nothing was removed. Uninstall ended with exit code ${QX_EXIT_FILE_IN_USE}."
    MessageBox MB_OK|MB_ICONSTOP "$(QxUninstallInUse)" /SD IDOK
    SetErrorLevel ${QX_EXIT_FILE_IN_USE}
    Quit
  ${EndIf}

  ; The servers first, in the reverse order of their registration; a library another
  ; installation still counts in SharedDLLs stays, registered.
  ${ForEach} $0 1 3 + 1
    Call un.QxSharedDllName
    StrCpy $1 "$SharedDir\$1"
    Push "$1"
    Call un.QxSharedDllGoes
    Pop $2
    ${If} $2 == 1
      DeleteRegValue HKLM "${QX_SHARED_DLLS}" "$1"
      ${If} ${FileExists} "$1"
        ClearErrors
        UnRegDLL "$1"
        ${If} ${Errors}
          !insertmacro QxUnLog "Warning: $1 could not be unregistered."
        ${Else}
          !insertmacro QxUnLog "Unregistered $1"
        ${EndIf}
        Delete "$1"
      ${EndIf}
      ; The host's own QXConn, registered before ours, comes back.
      ${If} $0 == 3
      ${AndIf} $HostConnSaved == 1
        FindFirst $3 $4 "$PluginDir\HostRegistration\*.reg"
        ${DoWhile} $4 != ""
          Push "$PluginDir\HostRegistration\$4"
          Call un.QxImportRegistration
          Pop $5
          FindNext $3 $4
        ${Loop}
        FindClose $3
      ${EndIf}
    ${Else}
      ReadRegDWORD $3 HKLM "${QX_SHARED_DLLS}" "$1"
      IntOp $3 $3 - 1
      WriteRegDWORD HKLM "${QX_SHARED_DLLS}" "$1" $3
      !insertmacro QxUnLog "Kept $1: $3 other installation(s) use it (SharedDLLs)."
    ${EndIf}
  ${Next}
  Delete "$PluginDir\HostRegistration\*.reg"
  RMDir "$PluginDir\HostRegistration"
  RMDir "$SharedDir"
  ${GetParent} "$SharedDir" $0
  RMDir "$0"

  Call un.QxRemoveDriverPackage
  Delete "$PluginDir\Driver\QRT4400X.inf"
  RMDir "$PluginDir\Driver"

  !insertmacro QxRemoveKitFiles "$PluginDir" "$KitDir"
  !insertmacro QxRemovePluginFiles "$PluginDir"
  Delete "$PluginDir\${QX_UNINSTALLER}"
  ; The TWAIN source's folder goes when nothing else lies in it; twain_32 is the system's.
  Delete "$TwainDir\QRT4400X.ds"
  RMDir "$TwainDir"
  RMDir "$PluginDir"

  ; plugins.ini goes only when this setup wrote it and no other plug-in lies beside it.
  ${If} $PluginsIniCreated == 1
    StrCpy $1 ""
    FindFirst $0 $2 "$HostDir\plugins\*.*"
    ${DoWhile} $2 != ""
      ${If} $2 != "."
      ${AndIf} $2 != ".."
      ${AndIf} $2 != "plugins.ini"
        StrCpy $1 "other"
      ${EndIf}
      FindNext $0 $2
    ${Loop}
    FindClose $0
    ${If} $1 == ""
      Delete "$HostDir\plugins\plugins.ini"
      !insertmacro QxUnLog "Removed $HostDir\plugins\plugins.ini"
    ${EndIf}
  ${EndIf}
  RMDir "$HostDir\plugins"
  ${If} $HostDirCreated == 1
    RMDir "$HostDir"
    ${GetParent} "$HostDir" $0
    RMDir "$0"
  ${EndIf}

  DeleteRegKey HKLM "${QX_UNINST_KEY}"
  !insertmacro QxUnLog "${QX_PRODUCT} removed. Kept: the practice's data folder (images, calibration files, debug logs) and the plug-in's settings in the registry (HKLM\SOFTWARE\$HostCompany\Plugins\${QX_PRODUCT} and the per-user position)."
  ${IfNot} ${Silent}
    MessageBox MB_OK|MB_ICONINFORMATION "$(QxRemoved)"
  ${EndIf}
SectionEnd
