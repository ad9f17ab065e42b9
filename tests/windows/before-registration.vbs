' Creating the class before registration (or after unregistration) fails
' with the script host's "cannot create object" error.
On Error Resume Next
Set o = CreateObject("PDFTessaro.PDFTessaroCom")
WScript.Echo "create error " & Err.Number
