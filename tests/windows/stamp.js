// The registered server from JScript. Arguments: input.pdf output.pdf
// logo.jpg missing-folder-path (with non-ASCII characters).
var args = WScript.Arguments;
function expect(what, got, wanted) {
    WScript.Echo((got === wanted ? "ok   jscript: " : "FAIL jscript: ") + what
                 + (got === wanted ? "" : ": got [" + got + "]"));
}
var o = new ActiveXObject("PDFTessaro.PDFTessaroCom");
o.opacity = 30;
o.fliph = 1;
var r = o.getPDFTessaroFile(args(0), args(1), args(2), "");
expect("stamp", r, "");  // on a line of its own: the progress texts end theirs
o.quiet = 1;
// The message names the path; non-ASCII characters come back unchanged.
var missing = args(3) + "\\out.pdf";
expect("unicode text both ways", o.getPDFTessaroFile(args(0), missing, args(2), ""),
       "\nOutput file create error: '" + missing + "'\n");
expect("the argument's characters", args(3).charCodeAt(args(3).length - 1), 0x65E5);

// The extended interface from JScript: gets, align without regard to case,
// and a refused value as an exception whose description says why.
var p = new ActiveXObject("PDFTessaro.PDFTessaroCom");
p.align = "RIGHT";
expect("property gets", p.align + " " + p.opacity + " " + p.valign, "right 100 bottom");
try {
    p.valign = "sideways";
    expect("a bad valign is refused", "no error", "an error");
} catch (e) {
    WScript.Echo("error shown to the user: " + e.description);
    expect("a bad valign is refused", (e.number >>> 0).toString(16) + " " + e.description,
           "80070057 valign must be bottom, middle or top, not 'sideways'");
}
