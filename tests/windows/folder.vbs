' The README's PowerShell flow in VBScript, which Wine's cscript runs: no
' progress texts, a refused put caught, every PDF of a folder stamped into
' another folder, and what the last call said (lastWarnings, lastError).
' Arguments: input-folder output-folder logo.jpg
' The input folder holds a.pdf and b.pdf (three pages each), broken.pdf (no
' PDF) and notes.txt, which is no PDF and is passed over.
Set args = WScript.Arguments

Sub Expect(what, got, wanted)
    If got = wanted Then
        WScript.Echo "ok   folder.vbs: " & what
    Else
        WScript.Echo "FAIL folder.vbs: " & what & ": got [" & got & "]"
    End If
End Sub

Set stamper = CreateObject("PDFTessaro.PDFTessaroCom")
stamper.quiet = 1
On Error Resume Next
stamper.opacity = 250
refused = Hex(Err.Number)
why = Err.Description
Err.Clear
On Error GoTo 0
Expect "a refused put raises E_INVALIDARG", refused, "80070057"
Expect "its description says why", why, "opacity must be 0 to 100 percent, not 250"
Expect "the property keeps its value", stamper.opacity, 100
stamper.opacity = 60
stamper.pages = "1,500"

Set files = CreateObject("Scripting.FileSystemObject")
stamped = 0
failed = 0
For Each file In files.GetFolder(args(0)).Files
    If LCase(files.GetExtensionName(file.Name)) = "pdf" Then
        result = stamper.getPDFTessaroFile(file.Path, files.BuildPath(args(1), file.Name), args(2), "")
        If result = "" Then
            stamped = stamped + 1
            Expect "no error after a stamp", stamper.lastError, ""
            Expect "lastWarnings names the part and the file", stamper.lastWarnings, _
                "warning: page list part '500' names no page of '" & file.Path & "', which has 3 pages"
        Else
            failed = failed + 1
            WScript.Echo "error shown to the user: " & stamper.lastError
            Expect "the answer stays the engine's message", result, "PDF file was damaged"
            Expect "lastError names the file and the cause", stamper.lastError, _
                "'" & file.Path & "': not a PDF (no %PDF- header)"
        End If
    End If
Next
Expect "stamped and failed", stamped & " " & failed, "2 1"
Expect "the outputs are there", files.FileExists(files.BuildPath(args(1), "a.pdf")) And _
    files.FileExists(files.BuildPath(args(1), "b.pdf")) And Not files.FileExists(files.BuildPath(args(1), "broken.pdf")), True
