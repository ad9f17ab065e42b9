' The installed component, as a script finds it by its name.
' Arguments: input.pdf output.pdf logo.jpg
' Prints "stamped", or what went wrong.
Set args = WScript.Arguments
On Error Resume Next
Set o = CreateObject("PDFTessaro.PDFTessaroCom")
If Err.Number <> 0 Then
    WScript.Echo "create error " & Err.Number
    WScript.Quit 1
End If
On Error GoTo 0
' No progress texts: they would share the verdict's line.
o.quiet = 1
result = o.getPDFTessaroFile(args(0), args(1), args(2), "")
If result = "" Then
    WScript.Echo "stamped"
Else
    WScript.Echo "stamp error: " & result
End If
