' A practice-management program's session with the running imaging host through QXLink: attach
' to the host, read the current patient, find and show a patient, log a user in and out.
'
'   %windir%\SysWOW64\cscript.exe //nologo link_session.vbs PATIENT_ID [USER PASSWORD]
'   (64-bit Windows; plain cscript on 32-bit Windows. Started by the 64-bit cscript, the script
'   runs itself again under the 32-bit one.)
'
' The script does not start the host ("NoLaunch"). To try it without the imaging host, start the
' kit's reference host first with a small model, for example:
'
'   qxhost --control -m "patient 1001|Ada|Lind" -m "current 1001" -m "user anna|secret|Dr|Anna|Lind|Staff|7"
'   %windir%\SysWOW64\cscript.exe //nologo link_session.vbs 1001 anna secret
'
' QXLink.dll and QXConn.dll must be registered (the setup program does it). The last line is
' "OK" when every call worked; a failure prints "ERROR: ..." with QXLink's result and ends with
' exit code 1.
Option Explicit

Sub Fail(what)
  WScript.Echo "ERROR: " & what
  WScript.Quit 1
End Sub

' An environment variable's value. Some script hosts hand an expansion back with a NUL character
' at its end, which would cut off every text built from it: the value ends there.
Function EnvironmentValue(shell, name)
  Dim value, nul
  value = shell.ExpandEnvironmentStrings("%" & name & "%")
  nul = InStr(value, Chr(0))
  If nul > 0 Then value = Left(value, nul - 1)
  EnvironmentValue = value
End Function

' QXConn and QXLink are 32-bit libraries: the 64-bit script host that a plain "cscript" starts on
' 64-bit Windows cannot create them. Started by it, the script runs itself again under the
' 32-bit host (%windir%\SysWOW64), shows that run's output and ends with its exit code. The
' output goes through a temporary file: not every script host can read a child's output.
Sub RunUnder32BitHost()
  Dim shell, files, host, args, i, outFile, command, code, text
  Set shell = CreateObject("WScript.Shell")
  Set files = CreateObject("Scripting.FileSystemObject")
  ' A 32-bit process (32-bit Windows, or WOW64 on 64-bit Windows) sees "x86".
  If UCase(EnvironmentValue(shell, "PROCESSOR_ARCHITECTURE")) = "X86" Then Exit Sub
  If InStr(1, WScript.FullName, "\SysWOW64\", vbTextCompare) > 0 Then Exit Sub
  host = EnvironmentValue(shell, "windir") & "\SysWOW64\cscript.exe"
  If Not files.FileExists(host) Then Exit Sub
  args = ""
  For i = 0 To WScript.Arguments.Count - 1
    args = args & " """ & WScript.Arguments(i) & """"
  Next
  outFile = files.BuildPath(files.GetSpecialFolder(2).Path, files.GetTempName())
  ' cmd /c takes the whole line in one more pair of quotes.
  command = """" & host & """ //nologo """ & WScript.ScriptFullName & """" & args & " > """ & outFile & """ 2>&1"
  code = shell.Run("""" & EnvironmentValue(shell, "ComSpec") & """ /c """ & command & """", 0, True)
  If files.FileExists(outFile) Then
    Set text = files.OpenTextFile(outFile)
    Do While Not text.AtEndOfStream
      WScript.Echo text.ReadLine()
    Loop
    text.Close
    files.DeleteFile outFile
  End If
  WScript.Quit code
End Sub
RunUnder32BitHost

' Waits about `ms` milliseconds. Not every script host has WScript.Sleep (Wine's cscript fails with
' error 445): there the wait runs on the clock instead.
Sub Pause(ms)
  Dim start
  On Error Resume Next
  WScript.Sleep ms
  If Err.Number <> 0 Then
    start = Timer
    Do While Timer >= start And Timer - start < ms / 1000
    Loop
  End If
End Sub

' QXLink's results: 1 done, 0 nothing found, negative numbers are failures.
Function Describe(result)
  Select Case result
    Case 1 : Describe = "1 (done)"
    Case 0 : Describe = "0 (nothing found)"
    Case -1 : Describe = "-1 (the link window is not loaded)"
    Case -2 : Describe = "-2 (the link window has no handle)"
    Case -3 : Describe = "-3 (the control message is not registered, or no host answered)"
    Case -4 : Describe = "-4 (no host window is known, or it is gone)"
    Case -5 : Describe = "-5 (a required argument is empty, or QXConn is missing)"
    Case -6 : Describe = "-6 (the host did not answer in time)"
    Case -7 : Describe = "-7 (the host answered with an unexpected reply)"
    Case -12 : Describe = "-12 (no user is logged in to the host)"
    Case Else : Describe = CStr(result)
  End Select
End Function

If WScript.Arguments.Count < 1 Then Fail "usage: link_session.vbs PATIENT_ID [USER PASSWORD]"
Dim patientId : patientId = WScript.Arguments(0)
Dim user, password
If WScript.Arguments.Count >= 3 Then
  user = WScript.Arguments(1)
  password = WScript.Arguments(2)
End If

Dim appl
On Error Resume Next
Set appl = CreateObject("QXLink.Appl")
If Err.Number <> 0 Then Fail "QXLink.Appl cannot be created (is QXLink.dll registered?): " & Err.Description
On Error GoTo 0

' Attach to the running host. A host that is still starting may need a few tries.
Dim name, version, result, attempt
For attempt = 1 To 50
  name = "" : version = "NoLaunch"
  result = appl.InitApplication(name, version)
  If result = 1 Then Exit For
  Pause 200
Next
If result <> 1 Then Fail "InitApplication: " & Describe(result) & "; is the imaging host running?"
WScript.Echo "Connected to " & name & " " & version

' Arguments are by reference: variables receive the results. GetCurrentPatient needs all eleven.
Dim id, first, last, birthdate, sex, address, phone1, phone2, mobile, email, comments
result = appl.GetCurrentPatient(id, first, last, birthdate, sex, address, phone1, phone2, mobile, email, comments)
If result = 1 Then
  WScript.Echo "Current patient: " & id & " " & first & " " & last
ElseIf result <> 0 Then
  Fail "GetCurrentPatient: " & Describe(result)
End If

If user <> "" Then
  ' Optional arguments may be left out, in the middle as here (no administrator) and at the end.
  Dim prefix, firstName, lastName
  result = appl.UserLoginEx(user, password, , , prefix, firstName, lastName)
  If result <> 1 Then Fail "UserLoginEx: " & Describe(result)
  WScript.Echo "Logged in: " & prefix & " " & firstName & " " & lastName
End If

first = "" : last = ""
result = appl.FindPatient(patientId, first, last)
If result = 0 Then Fail "patient " & patientId & " not found"
If result <> 1 Then Fail "FindPatient: " & Describe(result)
WScript.Echo "Found patient " & patientId & ": " & first & " " & last

result = appl.ShowPatient(patientId)
If result <> 1 Then Fail "ShowPatient: " & Describe(result)
WScript.Echo "The host shows patient " & patientId

If user <> "" Then
  result = appl.UserLogout()
  If result <> 1 Then Fail "UserLogout: " & Describe(result)
  WScript.Echo "Logged out"
End If

' The host keeps running; the link goes with the object.
appl.CloseApplication
Set appl = Nothing
WScript.Echo "OK"
