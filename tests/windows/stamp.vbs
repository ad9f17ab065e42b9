' Drives the registered server as a VBScript user would.
' Arguments: input.pdf output.pdf logo.jpg list.txt list-folder
'            unicode-input.pdf unicode-output.pdf centred-output.pdf
'            encrypted-input.pdf (user password "vbs-user") encrypted-output.pdf
' Prints "ok ..." or "FAIL ..." per check, and the progress texts of the
' first stamp, which must come before its check's line.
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

' The progress texts end their line: the check's line starts a line of its own.
r = o.getPDFTessaroFile(args(0), args(1), args(2), "")
Expect "stamp", r, ""
o.quiet = 1
Expect "failure message", o.getPDFTessaroFile(args(0) & ".missing.pdf", args(1) & ".none.pdf", args(2), ""), _
    "Input file open error" & vbLf
Expect "list into a folder", o.getPDFTessaroFile(args(3), "-f" & args(4), args(2), ""), ""
Expect "unicode path", o.getPDFTessaroFile(args(5), args(6), args(2), ""), ""
' An encrypted input: refused without its password, stamped with it; the
' password lasts the one call.
Expect "encrypted, no password", InStr(o.getPDFTessaroFile(args(8), args(9), args(2), ""), "needs a password") > 0, True
o.password = "vbs-user"
Expect "encrypted, with its password", o.getPDFTessaroFile(args(8), args(9), args(2), ""), ""
Expect "the password is forgotten after the call", _
    InStr(o.getPDFTessaroFile(args(8), args(9) & ".again.pdf", args(2), ""), "needs a password") > 0, True

' Every setting reads back; the extended settings have their defaults.
Set p = CreateObject("PDFTessaro.PDFTessaroCom")
Expect "property gets", p.startPage & " " & p.endPage & " " & p.nth & " " & p.noforce & " " & p.posh & " " & _
    p.posv & " " & p.align & " " & p.opacity & " " & p.width & " " & p.height & " " & p.useend & " " & _
    p.valign & " " & p.pages & "|" & p.password & "|" & p.incremental & p.fullRewrite & p.allowCertifiedChange & _
    p.under & p.quiet & p.reproducible & "|" & p.lastWarnings & "|" & p.lastError, _
    "1 99999 0 1 20 10 left 100 -1 -1 0 bottom |" & "|" & "000000||"
p.align = "Center"
Expect "align is compared without case", p.align, "center"
p.align = "centre"
Expect "centre is center", p.align, "center"
p.posh = 200
p.width = 100
p.height = 50
p.quiet = 1
Expect "quiet reads back", p.quiet, 1
WScript.Echo "quiet begins"
Expect "centred stamp", p.getPDFTessaroFile(args(0), args(7), args(2), ""), ""
WScript.Echo "quiet ends"

On Error Resume Next
p.align = "middle"
Expect "a bad align raises E_INVALIDARG", Hex(Err.Number), "80070057"
WScript.Echo "error shown to the user: " & Err.Description
Expect "the error says why", Err.Description, "align must be left, center (or centre) or right, not 'middle'"
Err.Clear
p.opacity = 250
Expect "an opacity past 100 is refused", Hex(Err.Number), "80070057"
Err.Clear
Expect "refused values change nothing", p.align & " " & p.opacity, "center 100"

r = o.getPDFTessaroFile(args(0))
Expect "wrong argument count", Err.Number, 450
Err.Clear
o.nosuchproperty = 1
Expect "unknown property", Err.Number, 438
