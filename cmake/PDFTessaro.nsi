; The Windows installer (make windows-installer): both automation servers,
; each with the command and the test client, in a folder of our own, each
; server registered; an uninstaller that unregisters and removes them.
;
;   makensis -DVERSION=1.3.0 -DDIST=dist/windows -DSOURCE=. -DOUTFILE=setup.exe cmake/PDFTessaro.nsi
;
; DIST holds x64/ and x86/ as `make windows` fills them; SOURCE is the
; source tree, for the licence, the notices and the sample picture. With
; -DSIGN_CERT=... -DSIGN_KEY=... the installer and the uninstaller it
; writes are signed (cmake/authenticode-sign), as `make windows` signed the
; binaries.
;
; A folder of our own rather than the system's folders: COM finds a server by
; the path its registration writes, so the two servers can sit side by side
; under Program Files, out of the way of Windows' own files, with nothing of
; ours left among them after an uninstall, and with the command and the test
; client beside the server they were built with.
;
; The installer is a 64-bit program: the 64-bit server can only be registered
; from 64-bit code, and the 32-bit one (for 32-bit hosts such as 32-bit Office)
; is registered by the 32-bit regsvr32 that 64-bit Windows carries.
;
; Exit codes: 0 installed and registered; 2 cancelled or the 64-bit server
; could not be registered; 3 installed, but the 32-bit server could not be
; registered (a system without 32-bit support), so only 64-bit hosts find it.
; The uninstaller returns 3 when a registration could not be removed.

Unicode true
Target amd64-unicode
ManifestSupportedOS all
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include FileFunc.nsh

!ifndef VERSION | DIST | SOURCE | OUTFILE
  !error "define VERSION, DIST, SOURCE and OUTFILE"
!endif
!ifdef SIGN_CERT
  !finalize '"${SOURCE}/cmake/authenticode-sign" "${SIGN_CERT}" "${SIGN_KEY}" "%1"'
  !uninstfinalize '"${SOURCE}/cmake/authenticode-sign" "${SIGN_CERT}" "${SIGN_KEY}" "%1"'
!endif

!define CLSID "{9DA30577-7877-4B15-8D75-B267CF900855}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\PDFTessaro"
!define SHORTCUT "$SMPROGRAMS\PDFTessaro Test Client.lnk"
!define SHORTCUT_X86 "$SMPROGRAMS\PDFTessaro Test Client (32-bit).lnk"
; The error level for a server left unregistered (see above).
!define PARTIAL 3

Name "PDFTessaro ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\PDFTessaro"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "PDFTessaro"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "PDFTessaro installer"
VIAddVersionKey "LegalCopyright" "PDFTessaro developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; $0: regsvr32's exit code for ARGS (0 when it ran and succeeded).
!macro Regsvr32 PROGRAM ARGS
  ClearErrors
  ExecWait '"${PROGRAM}" /s ${ARGS}' $0
  ${If} ${Errors}
    StrCpy $0 "not started"
  ${EndIf}
!macroend

Function .onInit
  SetRegView 64
FunctionEnd

; One architecture's folder: the server with its type library (for
; programs that bind early, and C# and PowerShell tools that read it), the
; command, the test client, and the picture the test client stamps
; (image.jpg in the folder it runs in).
!macro ArchitectureFiles ARCH
  SetOutPath "$INSTDIR\${ARCH}"
  File "${DIST}/${ARCH}/PDFTessaro.dll"
  File "${DIST}/${ARCH}/PDFTessaro.tlb"
  File "${DIST}/${ARCH}/pdftessaro.exe"
  File "${DIST}/${ARCH}/TestPDFTessaroCom.exe"
  File "/oname=image.jpg" "${SOURCE}/examples/data/logo.jpg"
!macroend

Section "PDFTessaro"
  SetOutPath "$INSTDIR"
  File "/oname=LICENSE.txt" "${SOURCE}/LICENSE"
  File "/oname=THIRD-PARTY-NOTICES.txt" "${SOURCE}/THIRD-PARTY-NOTICES"
  !insertmacro ArchitectureFiles x64
  !insertmacro ArchitectureFiles x86
  ; Written before anything is registered, so that a failed install can be
  ; undone with it.
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "PDFTessaro ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "PDFTessaro developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\x64\TestPDFTessaroCom.exe",0'
  ; What the folder holds, in KB, as "Apps" shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1

  ; A shortcut starts its program in the output folder at the time it is
  ; made: each client starts in its own, beside its picture.
  SetShellVarContext all
  SetOutPath "$INSTDIR\x64"
  CreateShortCut "${SHORTCUT}" "$INSTDIR\x64\TestPDFTessaroCom.exe"

  !insertmacro Regsvr32 "$SYSDIR\regsvr32.exe" '"$INSTDIR\x64\PDFTessaro.dll"'
  ${If} $0 != 0
    MessageBox MB_OK|MB_ICONSTOP "The 64-bit component could not be registered (regsvr32: $0)." /SD IDOK
    DetailPrint "The 64-bit component could not be registered (regsvr32: $0)."
    Abort
  ${EndIf}
  !insertmacro Regsvr32 "$WINDIR\SysWOW64\regsvr32.exe" '"$INSTDIR\x86\PDFTessaro.dll"'
  ${If} $0 != 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "The 32-bit component could not be registered (regsvr32: $0): 32-bit programs will not find it. 64-bit programs can use the component." /SD IDOK
    DetailPrint "The 32-bit component could not be registered (regsvr32: $0)."
    SetErrorLevel ${PARTIAL}
  ${Else}
    ; The 32-bit client only where it finds its server.
    SetOutPath "$INSTDIR\x86"
    CreateShortCut "${SHORTCUT_X86}" "$INSTDIR\x86\TestPDFTessaroCom.exe"
  ${EndIf}
SectionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

; Sets the error level when the class is still registered in VIEW (32 or 64).
!macro un.CheckGone VIEW
  SetRegView ${VIEW}
  ClearErrors
  EnumRegKey $1 HKCR "CLSID\${CLSID}" 0
  ${IfNot} ${Errors}
    DetailPrint "The ${VIEW}-bit component's registration could not be removed."
    SetErrorLevel ${PARTIAL}
  ${EndIf}
  SetRegView 64
!macroend

; What ArchitectureFiles installed. A server still loaded by some program
; goes at the next restart.
!macro un.ArchitectureFiles ARCH
  Delete /REBOOTOK "$INSTDIR\${ARCH}\PDFTessaro.dll"
  Delete "$INSTDIR\${ARCH}\PDFTessaro.tlb"
  Delete "$INSTDIR\${ARCH}\pdftessaro.exe"
  Delete "$INSTDIR\${ARCH}\TestPDFTessaroCom.exe"
  Delete "$INSTDIR\${ARCH}\image.jpg"
!macroend

Section "Uninstall"
  ; The 32-bit server first: both registrations write the same ProgIDs, and
  ; each removes them.
  !insertmacro Regsvr32 "$WINDIR\SysWOW64\regsvr32.exe" '/u "$INSTDIR\x86\PDFTessaro.dll"'
  !insertmacro Regsvr32 "$SYSDIR\regsvr32.exe" '/u "$INSTDIR\x64\PDFTessaro.dll"'
  ; Whatever regsvr32 said (it fails for a server that was never
  ; registered), what counts is that no registration is left.
  !insertmacro un.CheckGone 32
  !insertmacro un.CheckGone 64

  SetShellVarContext all
  Delete "${SHORTCUT}"
  Delete "${SHORTCUT_X86}"
  !insertmacro un.ArchitectureFiles x64
  !insertmacro un.ArchitectureFiles x86
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only emptied folders go: never anything a user put there.
  RMDir "$INSTDIR\x64"
  RMDir "$INSTDIR\x86"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
