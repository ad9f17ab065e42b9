// Objects of a second document copied into the output: values written back
// as PDF text, and whole graphs (cycles, shared objects, streams, every
// byte of a string, encrypted on either side) read back by our reader and
// by qpdf.

#include "reader/PdfParser.h"
#include "reader/PdfWindowStream.h"
#include "reader/PdfXref.h"
#include "stamp/ObjectImporter.h"
#include "tests/reader/ReaderTestUtil.h"
#include "tests/stamp/ImportTestSupport.h"
#include "tests/stamp/StampTestSupport.h"

#include <cmath>
#include <iostream>
#include <limits>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// The one value text holds, read by our parser with every byte of its strings.
CPdfObject parseText(const std::string& text)
{
    auto data = std::make_shared<const std::string>(text + " ");
    CPdfParser parser(nullptr, makeRef<CPdfWindowStream>(data, 0, static_cast<int64_t>(data->size())),
                      CPdfParser::StreamMode::decode, std::nullopt, true);
    return parser.parseObject();
}

std::string everyByte(int from = 0)
{
    std::string bytes;
    for (int b = from; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

// How the graph fixture is stored: in the clear or encrypted (its strings
// and streams under each object's key), and with a /Crypt filter stream
// that AES files may hold.
struct Storage {
    const TestEncryption* encryption = nullptr;
    bool cryptFilter = false;

    std::string string(int number, std::string_view plain) const
    {
        return encryption ? encryption->string(number, plain) : "<" + hexDigits(plain) + ">";
    }
    std::string data(int number, std::string_view plain) const
    {
        return encryption ? encryption->streamData(number, plain) : std::string(plain);
    }
};

// A page whose resources reach a font twice, an image with a palette of
// every byte, a JPEG, a form that names itself and the font, a state with strings,
// reals, an integer past 32 bits and a structure key, a cycle of two
// objects back to the resources, a reference to no object and one to the
// page itself, and names that need escapes.
std::string graphFixture(const Storage& s, std::string_view trailerExtra = "")
{
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R >>");
    pdf.object(4, std::string("<< /Font << /F1 5 0 R /F2 5 0 R >> /XObject << /Im1 6 0 R /Fm1 7 0 R /Jpg 13 0 R >> ")
                      + "/ExtGState << /G#20s 8 0 R >> /Properties << /Cycle 9 0 R /Missing 99 0 R /Page 3 0 R "
                      + (s.cryptFilter ? "/Clear 11 0 R " : "") + ">> >>");
    pdf.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /My#20Name /A#23B /Key#20With#20Space "
                  "/Odd#2F#28#29#5B#5D#7B#7D#3C#3E#25 /Accent#C3#A9#01 /Name#09Tab /Plain /Value >>");
    std::string palette;
    for (int i = 0; i < 3; ++i) palette += everyByte();
    std::string pixels;
    for (int i = 0; i < 16; ++i) pixels += static_cast<char>(i * 16);
    pdf.stream(6, "/Type /XObject /Subtype /Image /Width 4 /Height 4 /BitsPerComponent 8 /ColorSpace [/Indexed "
                  "/DeviceRGB 255 " + s.string(6, palette) + "] /Filter /FlateDecode /DecodeParms << /Predictor 1 >>",
               s.data(6, deflate(pixels)));
    pdf.stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F 5 0 R >> "
                  "/XObject << /Self 7 0 R >> >>",
               s.data(7, "BT /F 12 Tf (x) Tj ET"));
    pdf.object(8, "<< /Type /ExtGState /ca 0.5 /Text " + s.string(8, "Paren ( ) back \\ and line\nend\ttab\r")
                      + " /All " + s.string(8, everyByte()) + " /Empty " + s.string(8, "")
                      + " /Reals [0.000001 -12.5 3.14159265358979 123456789012.5 .5 -.25] /Ints [0 -7 2147483648]"
                        " /Bools [true false] /Nothing null /StructParent 4 >>");
    pdf.object(9, "<< /Name /Nine /Next 10 0 R >>");
    pdf.object(10, "<< /Next 9 0 R /Back 4 0 R /Str " + s.string(10, "ten") + " >>");
    if (s.cryptFilter) {
        pdf.stream(11, "/Filter [/Crypt /FlateDecode] /DecodeParms [<< /Type /CryptFilterDecodeParms /Name /Identity >> "
                       "null]",
                   deflate("kept in the clear"));
    }
    // A filter our reader does not decode: copied as stored all the same.
    pdf.stream(13, "/Type /XObject /Subtype /Image /Width 16 /Height 8 /BitsPerComponent 8 /ColorSpace /DeviceRGB "
                   "/Filter /DCTDecode",
               s.data(13, redJpeg()));
    if (s.encryption) pdf.object(12, s.encryption->dictionary());
    const std::string id = "source id 16 byt";
    pdf.xrefTable("/Root 1 0 R" + std::string(s.encryption ? " /Encrypt 12 0 R" : "") + " /ID [<" + hexDigits(id)
                  + "> <" + hexDigits(id) + ">] " + std::string(trailerExtra));
    return pdf.bytes();
}

// The first page's /Resources as stored (the reference qpdf keeps or makes).
CPdfObject pageResources(CPdfXref& xref)
{
    const CPdfObject catalog = xref.fetchObject(xref.rootNum, xref.rootGen);
    const CPdfObject pages = catalog.dictionary()->get("Pages");
    const CPdfObject page = pages.dictionary()->get("Kids").array()->get(0);
    return page.dictionary()->getUnresolved("Resources");
}

} // namespace

TEST(ObjectImporter, NamesStringsAndRealsReadBackAsTheyWere)
{
    const std::pair<std::string, std::string> names[] = {
        {"Type", "Type"}, {"A B", "A#20B"}, {"#", "#23"}, {"a/b(c)", "a#2Fb#28c#29"}, {"\xC3\xA9", "#C3#A9"},
        {"<>[]{}%", "#3C#3E#5B#5D#7B#7D#25"}, {"\x01\x7F", "#01#7F"}, {"", ""}};
    for (const auto& [name, text] : names) EXPECT_EQ(pdfName(name), text) << name;
    const std::pair<std::string, std::string> strings[] = {
        {"abc", "(abc)"}, {"(a) \\ b", "(\\(a\\) \\\\ b)"}, {"line\nend\r\t\b\f", "(line\\nend\\r\\t\\b\\f)"},
        {"", "()"}, {std::string("\0\xFF", 2), "<00FF>"}, {"caf\xC3\xA9", "<636166C3A9>"}};
    for (const auto& [bytes, text] : strings) EXPECT_EQ(pdfString(bytes), text) << escapeBytes(bytes);
    const std::pair<double, std::string> reals[] = {
        {0.5, "0.5"}, {-12.25, "-12.25"}, {1e-7, "0.0000001"}, {123456789012.5, "123456789012.5"},
        {1e20, "100000000000000000000"}, {-0.0, "0"}, {1e-13, "0"}, {std::numeric_limits<double>::infinity(), "0"},
        {std::nan(""), "0"}, {0.1, "0.1"}, {1.0 / 3.0, "0.3333333333333333"}};
    for (const auto& [value, text] : reals) EXPECT_EQ(pdfReal(value), text) << value;

    // Every byte a name can hold and every byte of a string, through our parser.
    const std::string bytes = everyByte(1);
    const CPdfObject name = parseText("/" + pdfName(bytes));
    EXPECT_TRUE(name.isName(bytes)) << escapeBytes(name.text());
    for (const std::string& s : {everyByte(), std::string("plain text (with) \\ escapes\n")}) {
        const CPdfObject string = parseText(pdfString(s));
        ASSERT_EQ(string.kind(), kindString);
        EXPECT_EQ(string.text(), s);
    }
    for (const double value : {0.000123456789, 98765.4321, -1e-9, 1e15 + 0.5}) {
        EXPECT_EQ(parseText(pdfReal(value)).real(), value) << pdfReal(value);
    }
}

// Each source and output kind: the copy, read back through our reader from
// the output, is the source's graph object for object; qpdf finds the
// output sound; each source object is written once.
TEST(ObjectImporter, GraphsCopyOnceAndReadBackAsTheSource)
{
    const bool qpdf = haveTool("qpdf");
    if (!qpdf) std::cout << "skip: qpdf is needed for the object-stream and AES-256 sources and the checks\n";
    const TestEncryption rc4(3, "", "owner", "source id 16 byt");
    const TestEncryption aes(4, "user", "owner", "source id 16 byt");
    struct Case {
        const char* name;
        Storage storage;
        const char* qpdfArguments;  // the fixture rewritten by qpdf first
        const char* password;
        bool encryptedOutput;
    };
    const Case cases[] = {
        {"plain into plain", {}, nullptr, "", false},
        {"plain into AES-128", {}, nullptr, "", true},
        {"RC4 with the empty user password", {&rc4}, nullptr, "", false},
        {"AES-128 with a crypt filter stream, into AES-128", {&aes, true}, nullptr, "user", true},
        {"object streams", {}, "--object-streams=generate", "", false},
        {"AES-256 with object streams, into AES-128", {}, "--object-streams=generate --encrypt user owner 256 --", "user",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.qpdfArguments && !qpdf) continue;
        TempDir dir;
        std::string sourcePath = dir.write("source.pdf", graphFixture(c.storage));
        if (c.qpdfArguments) {
            const std::string made = dir.file("made.pdf");
            const CommandResult r =
                runCommand("qpdf " + std::string(c.qpdfArguments) + " " + quote(sourcePath) + " " + quote(made));
            ASSERT_EQ(r.exitCode, 0) << r.output;
            sourcePath = made;
        }
        CPdfDocument source;
        source.open(sourcePath, c.password);
        const std::string outPath = dir.file("out.pdf");
        HandOutput out(outPath, c.encryptedOutput ? std::optional<OutputKey>(OutputKey::aes(dir)) : std::nullopt);
        CObjectImporter importer(source.xref(), out.writer(), sourcePath);
        const CPdfObject resources = pageResources(source.xref());
        const std::string copied = importer.valueText(resources);
        importer.writePending();
        out.finishWithPage(100, 100, "<<>>", "", "/Copied " + copied);

        if (qpdf) expectQpdfClean(outPath);
        CPdfDocument output;
        output.open(outPath);
        const CPdfObject catalog = output.xref().fetchObject(output.xref().rootNum, 0);
        GraphComparison comparison(source.xref(), output.xref());
        comparison.compare(resources, catalog.dictionary()->getUnresolved("Copied"), "resources");
        EXPECT_EQ(static_cast<size_t>(importer.objectsCopied()), comparison.objectsReached());
        const OutputPdf written = OutputPdf::parse(readFile(outPath));
        for (const int32_t n : comparison.copies()) EXPECT_EQ(written.copiesOf(n), 1) << n;
    }
}

// The copy's /Crypt filter named the source's encryption; the copy holds
// the data decrypted, and without it.
TEST(ObjectImporter, CryptFilterIsDroppedAndTheDataReadsTheSame)
{
    const TestEncryption aes(4, "", "owner", "source id 16 byt");
    TempDir dir;
    CPdfDocument source;
    source.open(dir.write("source.pdf", graphFixture(Storage{&aes, true})));
    const std::string outPath = dir.file("out.pdf");
    HandOutput out(outPath, OutputKey::aes(dir));
    CObjectImporter importer(source.xref(), out.writer(), "source.pdf");
    const int32_t copy = importer.outputNumber(11, 0);
    importer.writePending();
    out.finishWithPage(100, 100, "<<>>", "", "/Copied " + std::to_string(copy) + " 0 R");
    CPdfDocument output;
    output.open(outPath);
    const CPdfObject stream = output.xref().fetchObject(copy, 0);
    ASSERT_EQ(stream.kind(), kindStream);
    const CPdfObject filter = stream.stream()->dictionary()->get("Filter");
    ASSERT_TRUE(filter.array());
    ASSERT_EQ(filter.array()->count(), 1);
    EXPECT_TRUE(filter.array()->get(0).isName("FlateDecode"));
    EXPECT_EQ(allData(stream), "kept in the clear");
    expectQpdfClean(outPath);
}

// Values nested deeper than a file's parse can give (made here by hand)
// are refused rather than written by a recursion without a floor.
TEST(ObjectImporter, NestingPastTheParsersDepthIsRefused)
{
    TempDir dir;
    CPdfDocument source;
    source.open(dir.write("source.pdf", graphFixture(Storage{})));
    HandOutput out(dir.file("out.pdf"));
    CObjectImporter importer(source.xref(), out.writer(), "deep.pdf");
    CPdfObject value;
    value.setNewArray(nullptr);
    for (int depth = 0; depth < CObjectImporter::kMaxNesting; ++depth) {
        CPdfObject outer;
        outer.setNewArray(nullptr);
        outer.array()->append(value);
        value = outer;
    }
    try {
        importer.valueText(value);
        ADD_FAILURE() << "no refusal";
    } catch (const CPdfException& e) {
        EXPECT_NE(e.message().find("nested more than 256 deep"), std::string::npos) << e.message();
        EXPECT_NE(e.message().find("'deep.pdf'"), std::string::npos) << e.message();
    }
}
