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
