' A practice-management program's use of QXLink: created by ProgID, called late-bound with
' variables for the by-reference results and optional arguments left out (at the end and in the
' middle), against the reference host (qxhost --control). VBScript has no named arguments; the
' C++ tests pass them as VBA does. Argument: the folder of qxhost.exe. Ends with exit code 1 when
' a check fails.
Option Explicit

Dim failures : failures = 0
Sub Check(condition, what)
  If Not condition Then
    WScript.Echo "FAILED: " & what
    failures = failures + 1
  End If
End Sub

Dim bin : bin = WScript.Arguments(0)
Dim shell : Set shell = CreateObject("WScript.Shell")
Dim fso : Set fso = CreateObject("Scripting.FileSystemObject")

' Starts qxhost --control with the model lines; returns the running program.
Function StartHost(lines)
  Dim path, file, line
  path = fso.BuildPath(bin, "qxhost_script.model")
  Set file = fso.CreateTextFile(path, True)
  For Each line In lines
    file.WriteLine line
  Next
  file.Close
  Set StartHost = shell.Exec("""" & fso.BuildPath(bin, "qxhost.exe") & """ --control --model """ & path & """")
End Function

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

Sub StopHost(host)
  Dim i
  host.Terminate
  For i = 1 To 400
    If host.Status <> 0 Then Exit For
    Pause 50
  Next
End Sub

' Connects without launching; retried while the host starts (generous limit).
Function Connect(appl, ByRef name, ByRef version)
  Dim i, r
  For i = 1 To 150
    name = "" : version = "NoLaunch"
    r = appl.InitApplication(name, version)
    If r = 1 Then Exit For
  Next
  Connect = r
End Function

Dim appl : Set appl = CreateObject("QXLink.Appl")
Dim name, version, r
Check appl.ToFile = False, "no text output configured"

' No host running: NoLaunch makes one short attempt.
name = "x" : version = "NoLaunch"
Check appl.InitApplication(name, version) = -3, "NoLaunch without a host gives -3"
Check name = "", "the name is emptied"

' No host running and none installed: the library pretends to be connected (stub mode).
name = "" : version = ""
Check appl.InitApplication(name, version) = 1, "InitApplication in stub mode"
Check name = "QXStub" And version = "1.0.0", "stub names " & name & " " & version
Dim sid, sfn, sln, sbd, ssex, sadr, st1, st2, smob, smail, scmt
Check appl.GetCurrentPatient(sid, sfn, sln, sbd, ssex, sadr, st1, st2, smob, smail, scmt) = 1 And sid = "-" _
  And sfn = " ", "stub patient " & sid
Check appl.GetCurrentPatientFolder() = shell.ExpandEnvironmentStrings("%TEMP%"), "stub folder is TEMP"

Dim host : Set host = StartHost(Array( _
  "patient 1001|Ada|Lind|1970-01-02|F|Street 1|111|222|333|ada@example.com|note", _
  "patient 1002|Bo|Berg", "current 1001", _
  "image 1001|P17|2024-05-01|Bitewing|left|11,12|Molars|70kV|C:\img\P17.tif", _
  "user anna|secret|Dr|Anna|Berg|Staff|7", "loggedin 1", "worklist 3"))

r = Connect(appl, name, version)
Check r = 1, "InitApplication " & r
Check name = "Quendrix 3", "host name " & name
Check version = "3.1.1199", "host version " & version

Dim id, fn, ln, bd, sex, adr, t1, t2, mob, mail, cmt
r = appl.GetCurrentPatient(id, fn, ln, bd, sex, adr, t1, t2, mob, mail, cmt)
Check r = 1, "GetCurrentPatient " & r
Check id = "1001" And fn = "Ada" And ln = "Lind" And bd = "1970-01-02" And mail = "ada@example.com", _
  "current patient " & id & " " & fn & " " & ln & " " & bd & " " & mail

fn = "" : ln = ""
Check appl.FindPatient("1002", fn, ln) = 1, "FindPatient found"
Check fn = "Bo" And ln = "Berg", "found names " & fn & " " & ln
fn = "keep"
Check appl.FindPatient("4711", fn, ln) = 0, "FindPatient not found"
Check fn = "keep", "not found leaves the names"
Check appl.FindPatient("", fn, ln) = -5, "FindPatient with an empty id"

Check appl.ShowPatient("1002") = 1, "ShowPatient"
Check appl.GetCurrentPatient(id, fn, ln, bd, sex, adr, t1, t2, mob, mail, cmt) = 1 And id = "1002", _
  "the shown patient is current: " & id

Check appl.AddPatientEx("2001", "Cy", "O'Dahl", "M", "Road 2", "1", "2", "0701", "cy@example.com", _
  "1980-02-03", "new", "X-9") = 1, "AddPatientEx"
fn = "" : ln = ""
Check appl.FindPatient("2001", fn, ln) = 1 And ln = "O'Dahl", "the added patient is found: " & ln

Dim pic, capDate, imgType, groupName, comment, groups, xray, path
r = appl.SearchImage("1001", "", pic, capDate, imgType, groupName, comment, groups, xray)
Check r = 1, "SearchImage " & r
Check pic = "P17" And imgType = "Bitewing" And groupName = "Molars" And xray = "70kV", "image " & pic & " " & imgType
path = ""
Check appl.GetImage(pic, "C:\temp", path) = 1, "GetImage"
Check path = "C:\img\P17.tif", "image path " & path
Check appl.ShowObject(3, 1) = 1, "ShowObject with its optional arguments left out"
Check appl.ShowObject(3, 1, , 2) = 1, "ShowObject with sUID left out in the middle"
Check appl.MWLQuery(, , , , DateSerial(2024, 5, 1)) = 3, "MWLQuery with only its start date"

' A required argument cannot be left out: the call fails before it runs.
Dim number
On Error Resume Next
r = appl.FindPatient()
number = Err.Number
On Error GoTo 0
Check number <> 0, "FindPatient without its arguments is refused"

Dim prefix, first, last
r = appl.UserLoginEx("anna", "secret", , , prefix, first, last, , 9)
Check r = 1, "UserLoginEx " & r
Check prefix = "Dr" And first = "Anna" And last = "Berg", "login names " & prefix & " " & first & " " & last
Check appl.UserLoginEx("anna", "secret", , , , , , , 9) = 1, "UserLoginEx with six arguments left out"

Dim uid, upre, ufirst, ulast, ulogin, ugroup, uws, loggedIn, method, rights, extra
extra = "hello"
r = appl.GetSessionInfo(uid, upre, ufirst, ulast, ulogin, ugroup, uws, loggedIn, method, rights, extra)
Check r = 1, "GetSessionInfo " & r
Check loggedIn = True And uid = 7 And ulogin = "anna" And rights = 9, _
  "session " & loggedIn & " " & uid & " " & ulogin & " " & rights
Check appl.UserLogout() = 1, "UserLogout"
r = appl.GetSessionInfo(, , , , , , , loggedIn)
Check r = 1 And loggedIn = False, "nobody is logged in after the logout"
Check appl.FindPatient("1001", fn, ln) = -12, "patient work needs a logged-in user"
Check appl.CloseApplication() = 1, "CloseApplication leaves the host running"
StopHost host
Set appl = Nothing

' A host before 3.1.1199 has no sessions: it counts as logged in and is not asked.
Set host = StartHost(Array("version 3.1.1198", "patient 1|A|B"))
Set appl = CreateObject("QXLink.Appl")
Check Connect(appl, name, version) = 1 And version = "3.1.1198", "connected to 3.1.1198"
loggedIn = False
Check appl.GetSessionInfo(, , , , , , , loggedIn) = 1, "GetSessionInfo on 3.1.1198"
Check loggedIn = True, "3.1.1198 counts as logged in"
fn = ""
Check appl.FindPatient("1", fn, ln) = 1 And fn = "A", "patient work without sessions"
' No database is configured here: the folder is empty, and nothing fails.
Check appl.GetCurrentPatientFolder() = "", "no folder without a database"
StopHost host
Set appl = Nothing

fso.DeleteFile fso.BuildPath(bin, "qxhost_script.model")
If failures > 0 Then WScript.Quit 1
WScript.Echo "link script test passed"
