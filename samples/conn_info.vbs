' What QXConn tells a practice-management program about the imaging host on this machine: its
' company and product, program, version and language, and its folders.
'
'   cscript //nologo conn_info.vbs
'
' QXConn.dll must be registered (the setup program does it). The last line is "OK" when every
' call worked; a failure prints "ERROR: ..." and ends with exit code 1.
Option Explicit

Sub Fail(what)
  WScript.Echo "ERROR: " & what
  WScript.Quit 1
End Sub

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
