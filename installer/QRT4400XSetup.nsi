; Setup program of the QRT4400X acquisition plug-in: the plug-in with its sensor library and
; language files, the shared COM libraries QXConn, QXLink and the access-control component, the
; sensor's driver package, and the integrator's kit (reference host, trace viewer, simulated
; sensor, sample scripts). One 32-bit setup program for 32-bit and 64-bit Windows: it works in the
; 32-bit registry view and the 32-bit folders.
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
;
; Command line: /S silent; /HOSTDIR=folder (or /D=folder, last and unquoted) the imaging host's
; folder; /LOG=file the setup log (default %TEMP%\QRT4400X Plugin Setup.log).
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
Var HostCompany      ; company and host application for a new plugins.ini
Var HostApp
Var HostFoundBy      ; how the host's folder was found, for the log and the directory page
Var LogPath
Var Journal          ; what this run changed, so that a failure can put it back
Var PreviousVersion
Var PluginsIniCreated
Var HostDirCreated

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
; Journal of this run: one line per change, read back in order by QxRollBack.
;   N<path>             a file that did not exist before
;   O<path>, =<backup>  a file that was replaced; its former content is in <backup>
;   R<path>             a COM library that was registered
;   I<path>             a plugins.ini that was written
;   D<path>             a folder that was created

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
      !insertmacro QxLog "Unregistered $3"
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
      !insertmacro QxLog "Registered the previous $3 again"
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
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Ends the run after a failure: rolls back, says why, and exits with the code.
!macro QxFail CODE TEXT
  !insertmacro QxLog "Error: ${TEXT}"
  Call QxRollBack
  !insertmacro QxLog "Setup ended with exit code ${CODE}; nothing of this run remains."
  MessageBox MB_OK|MB_ICONSTOP "${TEXT}$\r$\n$\r$\nNothing was changed." /SD IDOK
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
      !insertmacro QxFail ${QX_EXIT_FILE_IN_USE} "${DIR}\${NAME} is in use and cannot be replaced. Close the imaging host and every program that uses it, then run setup again."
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
    !insertmacro QxFail ${QX_EXIT_FILE_IN_USE} "${DIR}\${NAME} could not be written."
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
    !insertmacro QxFail ${QX_EXIT_REGISTRATION} "${PATH} could not be registered (its DllRegisterServer failed)."
  ${EndIf}
  !insertmacro QxLog "Registered ${PATH}"
!macroend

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
  !insertmacro QxLog "${QX_PRODUCT} setup ${QX_VERSION}"

  ReadRegStr $PreviousVersion HKLM "${QX_UNINST_KEY}" "DisplayVersion"
  ${If} $PreviousVersion != ""
    ${VersionCompare} "${QX_VERSION}" "$PreviousVersion" $0
    ${If} $0 == 2
      !insertmacro QxLog "Error: the newer version $PreviousVersion is installed; setup ${QX_VERSION} changes nothing."
      MessageBox MB_OK|MB_ICONSTOP "The newer version $PreviousVersion of ${QX_PRODUCT} is installed.$\r$\nUninstall it first to go back to ${QX_VERSION}." /SD IDOK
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
FunctionEnd

; ----------------------------------------------------------------------------------------------
; Pages

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "This installs ${QX_PRODUCT} ${QX_VERSION}: the acquisition plug-in of the imaging host for the Q44004 and Q44005 sensors, the host link (QXLink) and connection provider (QXConn) for practice-management programs, and the sensor's driver.$\r$\n$\r$\nClose the imaging host before you continue."
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_HEADER_TEXT "Imaging host"
!define MUI_PAGE_HEADER_SUBTEXT "Choose the folder of the imaging host the plug-in belongs to."
!define MUI_DIRECTORYPAGE_TEXT_TOP "The plug-in goes into the $\"plugins$\" folder of the imaging host. Setup proposes the host's folder it found; choose another one if the host lies elsewhere."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Folder of the imaging host"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "This removes ${QX_PRODUCT}, its sensor driver package and the COM libraries QXLink and QXConn. The practice's images, calibration files, debug logs and the plug-in's settings in the registry are kept."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; ----------------------------------------------------------------------------------------------
; Sections

Section "Plug-in and COM libraries" SecMain
  SectionIn RO
  ${If} $INSTDIR != $HostDir
    StrCpy $HostFoundBy "chosen on the directory page"
  ${EndIf}
  StrCpy $HostDir "$INSTDIR"
  StrCpy $PluginDir "$HostDir\plugins\QRT4400X"
  StrCpy $SharedDir "$COMMONFILES32\${QX_COMPANY}\QX Components"
  StrCpy $KitDir "$PluginDir\Kit"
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
  SetOutPath "$SharedDir"
  !insertmacro QxRegister "$SharedDir\QXConn.dll"
  !insertmacro QxRegister "$SharedDir\QxAccessControl.dll"
  !insertmacro QxRegister "$SharedDir\QXLink.dll"
SectionEnd

Section "Integrator's kit (reference host, trace viewer, samples, simulated sensor)" SecKit
  !insertmacro QxInstallKitFiles
SectionEnd

; An older kit is not left behind when the kit was not chosen this time.
Section "-Kit not chosen"
  ${IfNot} ${SectionIsSelected} ${SecKit}
    !insertmacro QxRemoveKitFiles "$PluginDir" "$KitDir"
  ${EndIf}
SectionEnd

Section "Sensor driver (WinUSB)" SecDriver
  ; The package lies in the plug-in's Driver folder in any case; here it goes to the driver store.
  ; pnputil is a 64-bit program on 64-bit Windows: this 32-bit setup reaches it through Sysnative.
  StrCpy $0 "$WINDIR\Sysnative\pnputil.exe"
  ${IfNot} ${FileExists} "$0"
    StrCpy $0 "$SYSDIR\pnputil.exe"
  ${EndIf}
  ${If} ${FileExists} "$0"
    nsExec::ExecToLog '"$0" -i -a "$PluginDir\Driver\QRT4400X.inf"'
    Pop $1
    ${If} $1 == 0
      !insertmacro QxLog "Driver package added to the driver store."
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
  WriteRegDWORD HKLM "${QX_UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${QX_UNINST_KEY}" "NoRepair" 1
  ${WordFind} "${QX_VERSION}" "." "+1" $1
  ${WordFind} "${QX_VERSION}" "." "+2" $2
  WriteRegDWORD HKLM "${QX_UNINST_KEY}" "VersionMajor" $1
  WriteRegDWORD HKLM "${QX_UNINST_KEY}" "VersionMinor" $2
  ${GetSize} "$PluginDir" "/S=0K" $0 $1 $2
  ${GetSize} "$SharedDir" "/S=0K" $3 $1 $2
  IntOp $0 $0 + $3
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
  !insertmacro QxLog "${QX_PRODUCT} ${QX_VERSION} installed."
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} "The plug-in with its sensor library and language files, and the COM libraries QXConn and QXLink, registered for all users."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecKit} "For integrators: the reference host qxhost, the trace viewer, sample scripts and a simulated sensor for demonstrations."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDriver} "Adds the sensor's WinUSB driver package to the system's driver store."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; ----------------------------------------------------------------------------------------------
; Uninstaller. It runs from the plug-in's folder ($INSTDIR).

Function un.onInit
  SetRegView 32
  !insertmacro QxLogPathFromCommandLine
FunctionEnd

; LineFind callback: notes a line that names the sensor's hardware identifier and stops.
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

; Removes the driver package from the driver store: the store keeps a copy of the INF as
; oem<n>.inf, found by the sensor's hardware identifier.
Function un.QxRemoveDriverPackage
  Push $0
  Push $1
  Push $2
  Push $3
  StrCpy $0 "$WINDIR\Sysnative\pnputil.exe"
  ${IfNot} ${FileExists} "$0"
    StrCpy $0 "$SYSDIR\pnputil.exe"
  ${EndIf}
  ${IfNot} ${FileExists} "$0"
    !insertmacro QxUnLog "pnputil is not present on this system: no driver package to remove from the driver store."
    Goto done
  ${EndIf}
  FindFirst $1 $2 "$WINDIR\INF\oem*.inf"
  ${DoWhile} $2 != ""
    StrCpy $FoundHardwareId 0
    ${LineFind} "$WINDIR\INF\$2" "/NUL" "1:-1" "un.QxFindHardwareIdLine"
    ${If} $FoundHardwareId == 1
      nsExec::ExecToLog '"$0" -d "$2"'
      Pop $3
      !insertmacro QxUnLog "Removed the driver package $2 from the driver store ($3)."
    ${EndIf}
    FindNext $1 $2
  ${Loop}
  FindClose $1
done:
  Pop $3
  Pop $2
  Pop $1
  Pop $0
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
  StrCpy $PluginDir "$INSTDIR"
  StrCpy $KitDir "$PluginDir\Kit"
  ReadINIStr $HostCompany "$HostDir\plugins\plugins.ini" "Settings" "Company"
  ${If} $HostCompany == ""
    StrCpy $HostCompany "${QX_DEFAULT_COMPANY}"
  ${EndIf}

  ; The servers first, in the reverse order of their registration.
  ${ForEach} $0 1 3 + 1
    ${If} $0 == 1
      StrCpy $1 "$SharedDir\QXLink.dll"
    ${ElseIf} $0 == 2
      StrCpy $1 "$SharedDir\QxAccessControl.dll"
    ${Else}
      StrCpy $1 "$SharedDir\QXConn.dll"
    ${EndIf}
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
  ${Next}
  RMDir "$SharedDir"
  ${GetParent} "$SharedDir" $0
  RMDir "$0"

  Call un.QxRemoveDriverPackage
  Delete "$PluginDir\Driver\QRT4400X.inf"
  RMDir "$PluginDir\Driver"

  !insertmacro QxRemoveKitFiles "$PluginDir" "$KitDir"
  !insertmacro QxRemovePluginFiles "$PluginDir"
  Delete "$PluginDir\${QX_UNINSTALLER}"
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
    MessageBox MB_OK|MB_ICONINFORMATION "${QX_PRODUCT} was removed.$\r$\n$\r$\nThe practice's images, calibration files and debug logs, and the plug-in's settings in the registry, were kept."
  ${EndIf}
SectionEnd
