' The jobs property from VBScript: one job at a time by default, a number
' read back as put, a bad one refused with its reason, and a list stamped
' with four jobs and with one, whose answers must agree (run compares the
' folders' files byte for byte).
' Arguments: list.txt folder-four-jobs folder-one-job logo.jpg
Set args = WScript.Arguments

Sub Expect(what, got, wanted)
    If got = wanted Then
        WScript.Echo "ok   jobs.vbs: " & what
    Else
        WScript.Echo "FAIL jobs.vbs: " & what & ": got [" & got & "]"
    End If
End Sub

Set o = CreateObject("PDFTessaro.PDFTessaroCom")
Expect "one job at a time unless asked", o.jobs, 1
o.jobs = 4
Expect "jobs reads back", o.jobs, 4

On Error Resume Next
o.jobs = 0
Expect "jobs 0 raises E_INVALIDARG", Hex(Err.Number), "80070057"
Expect "the error says why", Err.Description, "jobs must be 1 or more, not 0"
Err.Clear
o.jobs = -2
Expect "a negative number of jobs is refused", Hex(Err.Number), "80070057"
Err.Clear
Expect "a refused number leaves the old one", o.jobs, 4
On Error GoTo 0

o.quiet = 1
four = o.getPDFTessaroFile(args(0), "-f" & args(1), args(3), "")
o.jobs = 1
one = o.getPDFTessaroFile(args(0), "-f" & args(2), args(3), "")
Expect "four jobs answer what one job answers", four, one
Expect "the answer names the missing line", four, "Input file open error" & vbLf
