' What QXConn tells a practice-management program about the imaging host on this machine: its
' company and product, program, version and language, and its folders.
'
'   %windir%\SysWOW64\cscript.exe //nologo conn_info.vbs   (64-bit Windows; plain cscript on 32-bit)
'
' QXConn.dll must be registered (the setup program does it). The last line is "OK" when every
' call worked; a failure prints "ERROR: ..." and ends with exit code 1.
Option Explicit

Sub Fail(what)
  WScript.Echo "ERROR: " & what
  WScript.Quit 1
End Sub

' QXConn and QXLink are 32-bit libraries: the 64-bit script host that a plain "cscript" starts on
' 64-bit Windows cannot create them. Started by it, the script runs itself again under the
' 32-bit host (%windir%\SysWOW64), passes its output and exit code on, and ends.
Sub RunUnder32BitHost()
  Dim shell, host, args, i, run
  Set shell = CreateObject("WScript.Shell")
  ' A 32-bit process (32-bit Windows, or WOW64 on 64-bit Windows) sees "x86".
  If UCase(shell.ExpandEnvironmentStrings("%PROCESSOR_ARCHITECTURE%")) = "X86" Then Exit Sub
  If InStr(1, WScript.FullName, "\SysWOW64\", vbTextCompare) > 0 Then Exit Sub
  host = shell.ExpandEnvironmentStrings("%windir%") & "\SysWOW64\cscript.exe"
  If Not CreateObject("Scripting.FileSystemObject").FileExists(host) Then Exit Sub
  args = ""
  For i = 0 To WScript.Arguments.Count - 1
    args = args & " """ & WScript.Arguments(i) & """"
  Next
  Set run = shell.Exec("""" & host & """ //nologo """ & WScript.ScriptFullName & """" & args)
  Do While Not run.StdOut.AtEndOfStream
    WScript.Echo run.StdOut.ReadLine()
  Loop
  ' Its output has ended: it is ending too. (Not every host has WScript.Sleep: then it spins.)
  On Error Resume Next
  Do While run.Status = 0
    WScript.Sleep 50
  Loop
  On Error GoTo 0
  If Not run.StdErr.AtEndOfStream Then WScript.Echo run.StdErr.ReadAll()
  WScript.Quit run.ExitCode
End Sub
RunUnder32BitHost

Dim conn
On Error Resume Next
Set conn = CreateObject("QXConn.Conn")
If Err.Number <> 0 Then Fail "QXConn.Conn cannot be created (is QXConn.dll registered?): " & Err.Description
On Error GoTo 0

' Every argument is by reference: pass variables to receive the results.
Dim company, app, hostFolder, hostExe, hostFile, major, minor, revision
If Not conn.GetHostInfoEx(company, app, hostFolder, hostExe, hostFile, major, minor, revision) Then
  Fail "QXConn found no host names"
End If
WScript.Echo "Host: " & company & " / " & app
If hostFile = "" Then
  WScript.Echo "Host program: not installed"
Else
  WScript.Echo "Host program: " & hostFile & ", version " & major & "." & minor & "." & revision
End If
WScript.Echo "Language: " & conn.GetLanguage()

' The folder selector goes in a variable too (sFolders: -1 host, -2 shared data, -3 temporary).
Dim selector
selector = -1 : WScript.Echo "Host folder: " & conn.GetFolder(selector)
selector = -2 : WScript.Echo "Shared data folder: " & conn.GetFolder(selector)
selector = -3 : WScript.Echo "Temporary folder: " & conn.GetFolder(selector)
WScript.Echo "OK"
