' A practice-management installer's use of QXConn: created by ProgID and called late-bound,
' with variables for the by-reference results and optional arguments left out. Prints "OK" only
' when every check passed (a script error ends cscript silently, so the test looks for that line).
Option Explicit

Dim failures : failures = 0
Sub Check(condition, what)
  If Not condition Then
    WScript.Echo "FAILED: " & what
    failures = failures + 1
  End If
End Sub

' The settings this script writes are removed before and after it runs.
Sub RemoveTestKeys()
  Dim shell : Set shell = CreateObject("WScript.Shell")
  shell.Run "reg delete ""HKLM\Software\QxScript AB"" /f /reg:32", 0, True
  shell.Run "reg delete ""HKCU\Software\QxScript AB"" /f", 0, True
End Sub
RemoveTestKeys

Dim conn : Set conn = CreateObject("QXConn.Conn")

Dim company, app, hostPath, hostExe, hostFile, major, minor, revision, ok
company = "QxScript AB" : app = "Quendrix 3"
ok = conn.GetHostInfoEx(company, app, hostPath, hostExe, hostFile, major, minor, revision)
Check ok = True, "GetHostInfoEx answers True"
Check company = "QxScript AB", "company " & company
Check app = "Quendrix 3", "application " & app
Check TypeName(hostPath) = "String", "host folder is a String, not " & TypeName(hostPath)
Check hostExe = "", "no host executable is installed"
Check TypeName(major) = "Integer" And major = 0, "major version 0 as Integer"

' Optional arguments a caller leaves out count as empty, at the end and in the middle; a required
' one cannot be left out.
Check conn.GetHostInfo() = True, "GetHostInfo without arguments"
Dim onlyApp, onlyMajor
Check conn.GetHostInfo(, onlyApp) = True And onlyApp = "Quendrix 3", "GetHostInfo with the company left out"
Check conn.GetHostInfoEx(, , , , , onlyMajor) = True And TypeName(onlyMajor) = "Integer", "GetHostInfoEx major only"
Check conn.GetLanguage() = "English", "language"
Dim refused
On Error Resume Next
refused = conn.GetFolder()
refused = Err.Number
On Error GoTo 0
Check refused <> 0, "GetFolder without its selector is refused"

Dim folder, path
folder = -3
path = conn.GetFolder(folder)
Check Len(path) > 3 And Right(path, 1) <> "\", "temporary folder " & path
folder = 36
Check LCase(conn.GetFolder(folder)) = "c:\windows", "Windows folder"
Check conn.GetFolder(-4) = "", "an unknown negative selector gives nothing"
folder = -2
path = conn.GetFolder(folder)
Check LCase(Right(path, 23)) = "\qxscript ab\quendrix 3", "shared data folder " & path

Dim server, db, user, password, dbType, isLog, allUsers, sameDb
server = "dbsrv" : db = "QDB" : user = "admin" : password = "s3cret" : dbType = 0
isLog = False : allUsers = True : sameDb = True
conn.SaveToRegistry server, db, user, password, dbType, isLog, allUsers, sameDb

Dim s, n, u, word, t, logSame
word = "ZapwQilel"
conn.GetLoginData s, n, u, word, t, logSame, False
Check s = "dbsrv", "server " & s
Check n = "QDB", "database " & n
Check u = "admin", "user " & u
Check Len(word) = 6 And word <> "s3cret" And word <> "-", "scrambled password " & word
Check t = 0, "database type " & t
Check logSame = True, "log uses the same database"
word = "guess"
conn.GetLoginData s, n, u, word, t, logSame, False
Check word = "-", "no password without the access word"

' Failures arrive as errors with number, source and description; never with the password.
' (No SQL Server provider exists here, so opening the stored settings fails.)
Dim number, source, description, cn
On Error Resume Next
ok = conn.GetConnection(cn)
number = Err.Number : source = Err.Source : description = Err.Description
On Error GoTo 0
Check number = -73, "GetConnection error number " & number
Check source = "QXConn.InitConnectString", "GetConnection error source " & source
Check InStr(description, "Tried to connect with Server: dbsrv" & vbCrLf & "Database: QDB") > 0, _
      "GetConnection description " & description
Check InStr(description, "s3cret") = 0, "GetConnection description hides the password"
Check IsEmpty(cn), "no connection is handed out"

On Error Resume Next
ok = conn.TestConnection("nosrv", "QDB", "sa", "s3cret", 0, True)
number = Err.Number : source = Err.Source : description = Err.Description
On Error GoTo 0
Check number = -73, "error number " & number
Check source = "QXConn.TestConnection", "error source " & source
Check InStr(description, "Password: ***") > 0, "description shows the masked password"
Check InStr(description, "s3cret") = 0, "description hides the password"

Set conn = Nothing
RemoveTestKeys
If failures = 0 Then WScript.Echo "OK"
WScript.Quit failures
