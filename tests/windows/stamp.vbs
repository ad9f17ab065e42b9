' Drives the registered server as a VBScript user would.
' Arguments: input.pdf output.pdf logo.jpg list.txt list-folder
'            unicode-input.pdf unicode-output.pdf
' Prints "ok ..." or "FAIL ..." per check.
Set args = WScript.Arguments

Sub Expect(what, got, wanted)
    If got = wanted Then
        WScript.Echo "ok   vbscript: " & what
    Else
        WScript.Echo "FAIL vbscript: " & what & ": got [" & got & "]"
    End If
End Sub

Set o = CreateObject("PDFTessaro.PDFTessaroCom")
' Every property, by name; names are case-insensitive.
o.startPage = 1
o.endPage = 99999
o.startNumber = 1
o.endNumber = 99999
o.nth = 0
o.noforce = 1
o.posh = 20
o.posv = 10
o.flipv = 0
o.fliph = 0
o.align = "center"
o.Opacity = 60
o.WIDTH = 120
o.height = 60
o.send = 0
o.eend = 0
o.useend = 0

Expect "stamp", o.getPDFTessaroFile(args(0), args(1), args(2), ""), ""
Expect "failure message", o.getPDFTessaroFile(args(0) & ".missing.pdf", args(1) & ".none.pdf", args(2), ""), _
    "Input file open error" & vbLf
Expect "list into a folder", o.getPDFTessaroFile(args(3), "-f" & args(4), args(2), ""), ""
Expect "unicode path", o.getPDFTessaroFile(args(5), args(6), args(2), ""), ""

On Error Resume Next
r = o.getPDFTessaroFile(args(0))
Expect "wrong argument count", Err.Number, 450
Err.Clear
o.nosuchproperty = 1
Expect "unknown property", Err.Number, 438
