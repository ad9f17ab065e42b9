// The automation server as a C++ client sees it once regsvr32 has registered
// it: creation by class identifier, calls through the vtable and through
// IDispatch by dispatch identifier, the registered type library read back,
// and the DLL's own exports.

#include "PDFTessaro_h.h"
#include "TessaroVersion.h"
#include "component/PDFTessaroCom.h"
#include "examples/testclient/WinHandles.h"
#include "reader/PdfParser.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <oleauto.h>
#include <process.h>
#include <wrl/client.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;
using namespace tessaro::test;

namespace {

// An automation string the test owns: the test client's own owner.
using Bstr = testclient::CBstr;

// A VARIANT cleared when it goes.
struct Variant : VARIANT {
    // VariantInit sets VT_EMPTY, so the destructor's VariantClear has a defined type to look at
    // even when nothing was ever stored.
    Variant() { ::VariantInit(this); }
    // A member-wise copy would leave two objects holding one BSTR, and both destructors would free
    // it, so copying is ruled out.
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() { ::VariantClear(this); }
    // Overwrites v without clearing it first, so v must not own anything yet. It takes a plain
    // VARIANT rather than this type so that the elements of a raw argument array can be filled as
    // well. The explicit length makes an empty value a real BSTR of length zero, not a null one.
    static void text(VARIANT& v, const std::wstring& value)
    {
        v.vt = VT_BSTR;
        v.bstrVal = ::SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    }
};

// Builds the smallest document the stamping tests need: a catalog, a page tree and one page of 200
// by 200 with empty resources and no content stream. The single page matters to the page list
// test, where page 500 must not exist.
std::string onePagePdf()
{
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> >>");
    pdf.xrefTable("/Root 1 0 R");
    return pdf.bytes();
}

// dir has to stay the first member. Members are initialised in declaration order, and the
// initialisers of input and logo write their files through dir; destruction runs the other way, so
// the folder goes last.
struct Workspace {
    TempDir dir;
    std::wstring input = std::filesystem::path(dir.write("in.pdf", onePagePdf())).wstring();
    std::wstring logo = std::filesystem::path(dir.write("logo.jpg", makeJpeg(8, 8, 3, {200, 30, 30}))).wstring();
    // Composes a path inside the folder and creates nothing, which is why the tests can also use
    // it to name an input that is missing.
    std::wstring out(const wchar_t* name) const { return (dir.path() / name).wstring(); }
};

// Opens through filesystem::path so the wide name is not squeezed through a code page, and in
// binary so line ends stay as written. A file that cannot be opened reads as an empty string, so
// comparing two files needs a separate check that they are not empty.
std::string readWide(const std::wstring& path)
{
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string utf8(const std::wstring& text)
{
    const int size = static_cast<int>(text.size());
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

// A failed creation is recorded with EXPECT and comes back as an empty pointer, so callers have to
// ASSERT on it before calling through it. The calling thread must already be in an apartment; main
// sees to that.
ComPtr<IPDFTessaroCom> create()
{
    ComPtr<IPDFTessaroCom> object;
    EXPECT_EQ(::CoCreateInstance(CLSID_PDFTessaroCom, nullptr, CLSCTX_INPROC_SERVER, IID_IPDFTessaroCom,
                                 reinterpret_cast<void**>(object.GetAddressOf())),
              S_OK);
    return object;
}

// Makes one stamping call and returns its answer text, empty on success. The status is expected to
// be S_OK even when stamping fails, so the text is the only verdict. A null image is passed on as
// a null pointer, while a pointer to an empty string still passes a picture argument.
std::wstring stamp(IPDFTessaroCom* object, const std::wstring& input, const std::wstring& output,
                   const std::wstring* image)
{
    Bstr in(input), out(output), params(L""), picture(image ? *image : std::wstring());
    Bstr result;
    EXPECT_EQ(object->getPDFTessaroFile(in.get(), out.get(), image ? picture.get() : nullptr, params.get(),
                                        result.out()),
              S_OK);
    EXPECT_NE(result.get(), nullptr);  // the caller always gets a string to free
    return result.text();
}

// The interface as the type library must describe it: slot order, dispatch
// identifiers, help texts.
struct Member {
    const wchar_t* name;
    DISPID id;
    VARTYPE argument;  // VT_EMPTY for the method
};
// The order is part of the data: the type library test uses the index both as the function index
// and to work out the vtable slot. The identifiers are not consecutive, with gaps after 9 and 11,
// so they cannot be derived from the position.
constexpr std::array<Member, 18> kMembers = {{
    {L"getPDFTessaroFile", 5, VT_EMPTY}, {L"startPage", 6, VT_I4}, {L"endPage", 7, VT_I4},
    {L"startNumber", 8, VT_I4},          {L"endNumber", 9, VT_I4}, {L"nth", 11, VT_I4},
    {L"noforce", 30, VT_I4},             {L"posh", 31, VT_I4},     {L"posv", 32, VT_I4},
    {L"flipv", 33, VT_I4},               {L"fliph", 34, VT_I4},    {L"align", 35, VT_BSTR},
    {L"opacity", 36, VT_I4},             {L"width", 37, VT_I4},    {L"height", 38, VT_I4},
    {L"send", 39, VT_I4},                {L"eend", 40, VT_I4},     {L"useend", 41, VT_I4},
}};
// IUnknown's three slots and IDispatch's four come first.
constexpr int kFirstOwnSlot = 7;

// Returns the help text of a member, or of the type itself for MEMBERID_NIL, and hands out the
// name as well when asked. On failure it returns "(none)" and leaves name untouched, so a caller
// that reuses one name variable would still see the earlier value.
std::wstring documentation(ITypeInfo* info, MEMBERID id, std::wstring* name = nullptr)
{
    Bstr n, doc;
    if (FAILED(info->GetDocumentation(id, n.out(), doc.out(), nullptr, nullptr))) return L"(none)";
    if (name) *name = n.text();
    return doc.text();
}

} // namespace

TEST(ComClient, VtableCallsStampAndEveryPutAnswersOk)
{
    const Workspace ws;
    const ComPtr<IPDFTessaroCom> object = create();
    ASSERT_TRUE(object);
    Bstr align(L"center");
    // One put for each member of kMembers except the method, hence 17. The statuses are gathered
    // first and checked together, with the settings still in force for the stamping call below.
    const std::array<HRESULT, 17> puts = {
        object->put_startPage(1), object->put_endPage(9),  object->put_startNumber(1), object->put_endNumber(9),
        object->put_nth(0),       object->put_noforce(2),  object->put_posh(20),       object->put_posv(10),
        object->put_flipv(0),     object->put_fliph(0),    object->put_align(align.get()),
        object->put_opacity(40),  object->put_width(77),   object->put_height(33),     object->put_send(0),
        object->put_eend(0),      object->put_useend(0)};
    for (const HRESULT hr : puts) EXPECT_EQ(hr, S_OK);

    const std::wstring output = ws.out(L"out.pdf");
    EXPECT_EQ(stamp(object.Get(), ws.input, output, &ws.logo), L"");
    const std::string pdf = readWide(output);
    // Searching backwards from position 0 can only match at the very start, so this is a
    // starts-with test that does not scan the whole file.
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    // In a PDF, cm takes a matrix, and an image fills the unit square; 77 and 33 on the diagonal
    // therefore scale it to exactly the width and height put above. The last two zeros mean this
    // matrix carries no offset.
    EXPECT_NE(pdf.find("77 0 0 33 0 0 cm"), std::string::npos) << "width and height reach the stamp";
    EXPECT_NE(pdf.find("/ca 0.40"), std::string::npos) << "opacity reaches the transparency state";
}

TEST(ComClient, FailuresAreTheResultTextAndNeverAStatus)
{
    const Workspace ws;
    const ComPtr<IPDFTessaroCom> object = create();
    ASSERT_TRUE(object);
    // Case keeps a pointer to this string, not a copy, so it has to outlive the table.
    const std::wstring empty;
    // A null image stands for no picture argument at all, which a plain string member could not
    // tell apart from an empty path.
    struct Case {
        const char* what;
        std::wstring input;
        std::wstring output;
        const std::wstring* image;
        std::wstring expected;
    };
    // The expected texts are compared whole, including leading and trailing line breaks, because
    // the answer's exact wording is what callers see. Each case names its own output, so none can
    // find a file left by another.
    const std::vector<Case> cases = {
        {"missing input", ws.out(L"none.pdf"), ws.out(L"o1.pdf"), &ws.logo, L"Input file open error\n"},
        // A null picture path is an absent one; an empty path is a path.
        {"null picture", ws.input, ws.out(L"o2.pdf"), nullptr, L"-j parameter missing"},
        {"empty picture", ws.input, ws.out(L"o3.pdf"), &empty, L"\nInput image file error: ''\n"},
        // The message names the path; the non-ASCII characters come back as
        // they went in, so the UTF-8 inside converts both ways.
        {"output in a missing folder", ws.input, ws.out(L"n\u00e9ant-\u65e5\\o.pdf"), &ws.logo,
         L"\nOutput file create error: '" + ws.out(L"n\u00e9ant-\u65e5\\o.pdf") + L"'\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stamp(object.Get(), c.input, c.output, c.image), c.expected) << c.what;
    }
}

TEST(ComClient, PathsOutsideTheAnsiCodePageOpen)
{
    const Workspace ws;
    const ComPtr<IPDFTessaroCom> object = create();
    ASSERT_TRUE(object);
    // Characters of no single ANSI code page: Latin, Japanese, Greek.
    const std::filesystem::path folder = ws.dir.path() / L"\u00dcber \u65e5\u672c \u03a9";
    // Both the folder and the file names carry such characters, so a narrowing conversion anywhere
    // on the path to input, picture or output would keep a file from opening under its real name.
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::filesystem::path input = folder / L"\u00dcber \u65e5\u672c.pdf";
    const std::filesystem::path logo = folder / L"\u03bb\u00f6go.jpg";
    std::filesystem::copy_file(ws.input, input);
    std::filesystem::copy_file(ws.logo, logo);
    const std::filesystem::path output = folder / L"\u51fa\u529b \u00e9.pdf";

    // stamp takes the picture by address, so the path needs a named string that lives through the
    // call.
    const std::wstring logoPath = logo.wstring();
    EXPECT_EQ(stamp(object.Get(), input.wstring(), output.wstring(), &logoPath), L"");
    EXPECT_TRUE(std::filesystem::exists(output));
}

TEST(ComClient, DispatchNamesAreCaseInsensitiveAndUnknownNamesFail)
{
    const ComPtr<IPDFTessaroCom> object = create();
    ASSERT_TRUE(object);
    for (const Member& m : kMembers) {
        // GetIDsOfNames takes non-const string pointers, so each name is copied into a buffer of
        // its own before it is raised to upper case: startPage is looked up as STARTPAGE and must
        // still give 6.
        std::wstring upper = m.name;
        for (wchar_t& c : upper) c = static_cast<wchar_t>(::towupper(c));
        LPOLESTR names[] = {upper.data()};
        DISPID id = 0;
        EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << upper;
        EXPECT_EQ(id, m.id) << upper;
    }
    // A plausible name that is not a member: the input path is an argument of the method, not a
    // property.
    std::wstring unknown = L"inputFile";
    LPOLESTR names[] = {unknown.data()};
    DISPID id = 0;
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), DISP_E_UNKNOWNNAME);
}

TEST(ComClient, InvokeByDispatchIdentifierCoercesAndChecksArguments)
{
    const Workspace ws;
    const ComPtr<IPDFTessaroCom> object = create();
    ASSERT_TRUE(object);
    // A property put must pass its value as an argument named DISPID_PROPERTYPUT; this is how
    // IDispatch tells the new value from an index. The two counts at the end say one argument in
    // all, and that one is named.
    auto put = [&](DISPID id, VARIANT& value) {
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &named, 1, 1};
        return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                              nullptr);
    };
    // Scripts pass what they have; the system's coercion makes it a long.
    Variant width, height, badOpacity;
    // The three values take different routes to a long: the text "91" is parsed, the 16-bit 44 is
    // widened, and text that is no number cannot be converted, so that put must fail with a type
    // mismatch and not store something.
    Variant::text(width, L"91");
    height.vt = VT_I2;
    height.iVal = 44;
    Variant::text(badOpacity, L"not a number");
    EXPECT_EQ(put(37, width), S_OK);
    EXPECT_EQ(put(38, height), S_OK);
    EXPECT_EQ(put(36, badOpacity), DISP_E_TYPEMISMATCH);

    // Arguments go in reverse order.
    const std::wstring output = ws.out(L"invoked.pdf");
    // These are plain VARIANTs with no destructor, so the loop at the end of the test has to free
    // their strings. Only EXPECT checks stand in between; an ASSERT would return early and skip
    // that loop.
    std::array<VARIANT, 4> args{};
    for (VARIANT& v : args) ::VariantInit(&v);
    // The last element is the first parameter, so 3 is the input, 2 the output, 1 the picture and
    // 0 the parameter text.
    Variant::text(args[3], ws.input);
    Variant::text(args[2], output);
    Variant::text(args[1], ws.logo);
    Variant::text(args[0], L"");
    DISPPARAMS call{args.data(), nullptr, 4, 0};
    Variant result;
    // Four arguments are enough although the vtable method takes five: the fifth is the return
    // value, which IDispatch delivers through result.
    EXPECT_EQ(object->Invoke(5, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &call, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_BSTR);
    // bstrVal is read only when the type says it is a string. Otherwise the fallback length 1
    // makes the check fail instead of reading the wrong union member.
    EXPECT_EQ(result.vt == VT_BSTR ? ::SysStringLen(result.bstrVal) : 1u, 0u);
    // Proves that the coerced values were stored as numbers and used: the text "91" and the short
    // 44 appear as the scale of the image.
    EXPECT_NE(readWide(output).find("91 0 0 44 0 0 cm"), std::string::npos);

    // Starting one element later drops args[0], which is the last parameter, so the call is well
    // formed apart from being one argument short.
    DISPPARAMS three{args.data() + 1, nullptr, 3, 0};
    EXPECT_EQ(object->Invoke(5, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &three, nullptr, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(object->Invoke(99, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &three, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // The interface argument of Invoke is reserved and must be IID_NULL; a real interface
    // identifier there has to be refused even though the rest of the call is the one that
    // succeeded above.
    EXPECT_EQ(object->Invoke(5, IID_IPDFTessaroCom, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &call, nullptr, nullptr,
                             nullptr),
              DISP_E_UNKNOWNINTERFACE);
    for (VARIANT& v : args) ::VariantClear(&v);
}

TEST(ComClient, RegisteredTypeLibraryDescribesTheInterface)
{
    ComPtr<ITypeLib> library;
    // Asks for major version 1 with minor version 0. The system accepts a registered library of
    // the same major version with a higher minor one, so this also holds once the library has
    // grown.
    ASSERT_EQ(::LoadRegTypeLib(LIBID_PDFTessaroLib, 1, 0, LOCALE_NEUTRAL, library.GetAddressOf()), S_OK);
    Bstr libraryName, libraryDoc;
    // Index -1 means the library itself rather than one of its types.
    ASSERT_EQ(library->GetDocumentation(-1, libraryName.out(), libraryDoc.out(), nullptr, nullptr), S_OK);
    EXPECT_EQ(libraryName.text(), L"PDFTessaroLib");
    // The empty wide literal in front turns the macro's text into a wide literal when the two are
    // joined at compile time, so the macro has to expand to a string literal.
    EXPECT_EQ(libraryDoc.text(), L"" TESSARO_TYPELIB_HELP);

    ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(library->GetTypeInfoOfGuid(CLSID_PDFTessaroCom, coclass.GetAddressOf()), S_OK);
    std::wstring name;
    EXPECT_EQ(documentation(coclass.Get(), MEMBERID_NIL, &name), L"PDFTessaroCom Class");
    EXPECT_EQ(name, L"PDFTessaroCom");
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->typekind, TKIND_COCLASS);
    // This flag marks the class as one that clients may create; a class without it is listed in
    // the library but not offered for creation.
    EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FCANCREATE);
    coclass->ReleaseTypeAttr(attributes);
    INT implFlags = 0;
    EXPECT_EQ(coclass->GetImplTypeFlags(0, &implFlags), S_OK);
    EXPECT_TRUE(implFlags & IMPLTYPEFLAG_FDEFAULT);

    ComPtr<ITypeInfo> dispatchView;
    ASSERT_EQ(library->GetTypeInfoOfGuid(IID_IPDFTessaroCom, dispatchView.GetAddressOf()), S_OK);
    EXPECT_EQ(documentation(dispatchView.Get(), MEMBERID_NIL, &name), L"IPDFTessaroCom Interface");
    EXPECT_EQ(name, L"IPDFTessaroCom");
    ASSERT_EQ(dispatchView->GetTypeAttr(&attributes), S_OK);
    // A dual interface looked up by its identifier is presented as its dispatch half. That half
    // has no vtable layout to check, so the slots below are read from its partner.
    EXPECT_EQ(attributes->typekind, TKIND_DISPATCH);
    EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FDUAL);
    dispatchView->ReleaseTypeAttr(attributes);

    // The vtable view of the dual interface: slots, identifiers, kinds,
    // help texts and parameter names.
    HREFTYPE vtableRef = 0;
    // For a dual interface, -1 is the special index that leads from the dispatch half to the
    // vtable half, or back.
    ASSERT_EQ(dispatchView->GetRefTypeOfImplType(-1, &vtableRef), S_OK);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(dispatchView->GetRefTypeInfo(vtableRef, info.GetAddressOf()), S_OK);
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_EQ(attributes->typekind, TKIND_INTERFACE);
    EXPECT_EQ(attributes->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION),
              TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION);
    // cFuncs counts what the interface adds, without the seven inherited slots, so it must equal
    // the size of the table.
    ASSERT_EQ(attributes->cFuncs, kMembers.size());
    info->ReleaseTypeAttr(attributes);

    for (UINT i = 0; i < kMembers.size(); ++i) {
        const Member& m = kMembers[i];
        FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
        EXPECT_EQ(f->memid, m.id) << i;
        // oVft is a byte offset, so the slot is multiplied by the pointer size. For startPage, i
        // is 1 and the slot 7 + 1 = 8, which is offset 64 in a 64-bit build and 32 in a 32-bit
        // one. Moving a member would break clients already compiled against the interface.
        EXPECT_EQ(f->oVft, static_cast<SHORT>((kFirstOwnSlot + i) * sizeof(void*))) << i;
        EXPECT_EQ(f->elemdescFunc.tdesc.vt, VT_HRESULT) << i;
        // Eight places are room enough for the longest answer, the method's own name and its five
        // parameters. GetNames returns strings the caller owns, so each is copied and then freed.
        std::array<BSTR, 8> names{};
        UINT count = 0;
        EXPECT_EQ(info->GetNames(m.id, names.data(), static_cast<UINT>(names.size()), &count), S_OK);
        std::vector<std::wstring> got;
        for (UINT n = 0; n < count; ++n) {
            got.emplace_back(names[n], ::SysStringLen(names[n]));
            ::SysFreeString(names[n]);
        }
        ASSERT_FALSE(got.empty()) << i;
        EXPECT_EQ(got[0], m.name);
        const bool method = m.argument == VT_EMPTY;
        // The original members carry a formula for help text: startPage reads "property
        // startPage". The extended interface is held to fuller texts in its own test.
        EXPECT_EQ(documentation(info.Get(), m.id), std::wstring(method ? L"method " : L"property ") + m.name);
        if (method) {
            EXPECT_EQ(f->invkind, INVOKE_FUNC);
            // The parameter names are compared letter for letter, because callers that use named
            // arguments can depend on them.
            EXPECT_EQ(got, (std::vector<std::wstring>{L"getPDFTessaroFile", L"m_intputFile", L"m_outputFile",
                                                      L"m_imageFile", L"m_params", L"pVal"}));
            // Four strings go in, and the last parameter is a pointer marked as the return value.
            // That mark is what lets scripts receive the answer as the result of the call.
            ASSERT_EQ(f->cParams, 5);
            for (int p = 0; p < 4; ++p) EXPECT_EQ(f->lprgelemdescParam[p].tdesc.vt, VT_BSTR) << p;
            EXPECT_EQ(f->lprgelemdescParam[4].tdesc.vt, VT_PTR);
            EXPECT_TRUE(f->lprgelemdescParam[4].paramdesc.wParamFlags & PARAMFLAG_FRETVAL);
        } else {
            EXPECT_EQ(f->invkind, INVOKE_PROPERTYPUT) << i;
            ASSERT_EQ(f->cParams, 1) << i;
            EXPECT_EQ(f->lprgelemdescParam[0].tdesc.vt, m.argument) << i;
        }
        // A FUNCDESC belongs to the type information and has to be handed back to it, one release
        // for each successful GetFuncDesc.
        info->ReleaseFuncDesc(f);
    }
}

// Hosts run calls on threads with far less stack than the reader's bounds
// assume (256 KB here, against Linux's 8 MB). A PDF whose every nested fetch
// parses to the nesting bound must give the same answer there as on a large
// stack: on the host's stack it overflows, and what survives that is no
// longer the reader's behaviour.
TEST(ComClient, DeepNestingOnASmallHostStackGivesTheLargeStacksAnswer)
{
    const Workspace ws;
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // Object 4 serves as both the resources and the contents of the page, so either use leads into
    // the deep object below.
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R /Contents 4 0 R >>");
    // The brackets take up all but one level of the bound and the dictionary takes the last, so
    // the object is as deep as the bound lets it be. Its /Length points to object 4 itself, so
    // finding the stream's length means fetching the same deep object again from inside the first
    // fetch.
    pdf.object(4, std::string(tessaro::CPdfParser::kMaxNestingDepth - 1, '[')
                      + "<< /Length 4 0 R >> stream\nHELLO\nendstream");
    pdf.xrefTable("/Root 1 0 R");
    const std::string input = ws.dir.write("deep.pdf", pdf.bytes());
    const std::string logo = std::filesystem::path(ws.logo).string();

    // This program's main thread has the large stack.
    tessaro::PDFTessaroCom direct;
    const std::string expected = direct.getPDFTessaroFile(input.c_str(), ws.dir.file("direct.pdf").c_str(),
                                                          logo.c_str(), "");
    // An empty answer would mean success, and the comparison at the end would then no longer show
    // that the deep file was refused in the same way.
    ASSERT_FALSE(expected.empty()) << "such a file is no PDF we can stamp";

    // Carries the arguments into the thread and the answer back. It lives on this function's
    // stack, which works because the function waits for the thread without a time limit before it
    // reads or leaves.
    struct Call {
        std::wstring input, output, logo, answer;
        // Starts as a failure, so a thread that returns before reaching the call, for instance
        // because its apartment could not be set up, shows up in the status check.
        HRESULT status = E_FAIL;
    } call{std::filesystem::path(input).wstring(), ws.out(L"deep-out.pdf"), ws.logo, {}};
    constexpr unsigned kHostStackBytes = 256u << 10;
    // It captures nothing, so it converts to the plain function pointer that _beginthreadex takes;
    // everything it needs comes through context.
    const auto run = [](void* context) -> unsigned {
        auto& c = *static_cast<Call*>(context);
        // Apartments belong to threads, so the one main entered does not cover this thread.
        if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
        {
            // The inner block releases the object and the strings before CoUninitialize runs;
            // releasing a COM object after its apartment has closed could call into a DLL that is
            // already unloaded.
            ComPtr<IPDFTessaroCom> object;
            c.status = ::CoCreateInstance(CLSID_PDFTessaroCom, nullptr, CLSCTX_INPROC_SERVER, IID_IPDFTessaroCom,
                                          reinterpret_cast<void**>(object.GetAddressOf()));
            if (SUCCEEDED(c.status)) {
                Bstr in(c.input), out(c.output), picture(c.logo), params(L""), result;
                c.status = object->getPDFTessaroFile(in.get(), out.get(), picture.get(), params.get(), result.out());
                c.answer = result.text();
            }
        }
        ::CoUninitialize();
        return 0;
    };
    // Without STACK_SIZE_PARAM_IS_A_RESERVATION the size only sets how much stack is committed at
    // first, and the reserve stays at the program's default. The thread could then grow well past
    // 256 KB and the test would prove nothing.
    const uintptr_t thread = ::_beginthreadex(nullptr, kHostStackBytes, run, &call, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                              nullptr);
    ASSERT_NE(thread, 0u);
    ::WaitForSingleObject(reinterpret_cast<HANDLE>(thread), INFINITE);
    ::CloseHandle(reinterpret_cast<HANDLE>(thread));
    EXPECT_EQ(call.status, S_OK);
    // The direct call answers in narrow text and the COM call in wide text, so the latter is
    // converted before the two are compared.
    EXPECT_EQ(utf8(call.answer), expected);
}

// The description the system's error object holds for this thread, taken.
std::wstring takeErrorDescription()
{
    // GetErrorInfo hands over the thread's error object and clears it, so a second call without a
    // new refusal gives "(no error object)". The tests therefore call this right after each
    // refusal, and a text found here cannot be left over from a refusal already checked.
    ComPtr<IErrorInfo> info;
    if (::GetErrorInfo(0, info.GetAddressOf()) != S_OK || !info) return L"(no error object)";
    Bstr description;
    info->GetDescription(description.out());
    return description.text();
}

// One object answers both interfaces with one identity: the extended one
// checks what it is given and says why it refuses; the original view keeps
// storing whatever callers built against it pass, as it always did.
TEST(ComClient, BothInterfacesOneObjectAndOnlyTheExtendedOneChecks)
{
    ComPtr<IPDFTessaroCom2> extended;
    ASSERT_EQ(::CoCreateInstance(CLSID_PDFTessaroCom, nullptr, CLSCTX_INPROC_SERVER, IID_IPDFTessaroCom2,
                                 reinterpret_cast<void**>(extended.GetAddressOf())),
              S_OK);
    ComPtr<IPDFTessaroCom> original;
    ASSERT_EQ(extended.As(&original), S_OK);
    ComPtr<IUnknown> fromExtended, fromOriginal;
    ASSERT_EQ(extended.As(&fromExtended), S_OK);
    ASSERT_EQ(original.As(&fromOriginal), S_OK);
    // COM requires that a query for IUnknown give the same pointer whichever interface it starts
    // from; comparing these two is the defined way to tell that both belong to one object.
    EXPECT_EQ(fromExtended.Get(), fromOriginal.Get()) << "one COM identity";
    ComPtr<IPDFTessaroCom2> back;
    ASSERT_EQ(original.As(&back), S_OK);
    EXPECT_EQ(back.Get(), extended.Get());
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(fromOriginal.As(&dispatch), S_OK);
    // Compared as untyped addresses because the pointer types differ. Equality means late-bound
    // callers land on the vtable whose puts check their values.
    EXPECT_EQ(static_cast<void*>(dispatch.Get()), static_cast<void*>(extended.Get())) << "scripts get the extended one";
    ComPtr<ISupportErrorInfo> errors;
    ASSERT_EQ(extended.As(&errors), S_OK);
    // Automation clients ask this before they trust the thread's error object, so a refusal's
    // description could go unread if the answer were anything else.
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IPDFTessaroCom2), S_OK);

    Bstr centre(L"CENTRE"), bad(L"middle"), got;
    // Two normalisations in one: the case is folded and the British spelling becomes the stored
    // "center".
    EXPECT_EQ(extended->put_align(centre.get()), S_OK);
    EXPECT_EQ(extended->get_align(got.out()), S_OK);
    EXPECT_EQ(got.text(), L"center");
    EXPECT_EQ(extended->put_align(bad.get()), E_INVALIDARG);
    EXPECT_EQ(takeErrorDescription(), L"align must be left, center (or centre) or right, not 'middle'");
    EXPECT_EQ(extended->get_align(got.out()), S_OK);
    EXPECT_EQ(got.text(), L"center") << "a refused value leaves the setting alone";

    // The puts are typed on the original interface, since the extended one inherits them, while
    // the gets exist only on the extended one. One table of both lets the loop run each setting
    // through both interfaces.
    struct Refused {
        const char* what;
        HRESULT (STDMETHODCALLTYPE IPDFTessaroCom::*put)(LONG);
        HRESULT (STDMETHODCALLTYPE IPDFTessaroCom2::*get)(LONG*);
        LONG value;
    } refused[] = {
        {"opacity 250", &IPDFTessaroCom::put_opacity, &IPDFTessaroCom2::get_opacity, 250},
        {"opacity -1", &IPDFTessaroCom::put_opacity, &IPDFTessaroCom2::get_opacity, -1},
        {"width -2", &IPDFTessaroCom::put_width, &IPDFTessaroCom2::get_width, -2},
        {"height -5", &IPDFTessaroCom::put_height, &IPDFTessaroCom2::get_height, -5},
    };
    // Each round leaves its value behind through the original interface. The first opacity round
    // ends with 250 stored, so the second starts with before at 250, sees -1 refused and 250 kept,
    // and then stores -1 through the original interface.
    for (const Refused& r : refused) {
        LONG before = 0, after = 0;
        EXPECT_EQ((extended.Get()->*r.get)(&before), S_OK) << r.what;
        // The cast changes only the static type. The call still goes through the extended object's
        // vtable, so the checking version runs; in the call through original below, the same slot
        // of the other vtable stores without checking.
        EXPECT_EQ((static_cast<IPDFTessaroCom*>(extended.Get())->*r.put)(r.value), E_INVALIDARG) << r.what;
        EXPECT_NE(takeErrorDescription().find(L"must be"), std::wstring::npos) << r.what;
        EXPECT_EQ((extended.Get()->*r.get)(&after), S_OK) << r.what;
        EXPECT_EQ(after, before) << r.what;
        EXPECT_EQ((original.Get()->*r.put)(r.value), S_OK) << r.what << " through the original interface";
        EXPECT_EQ((extended.Get()->*r.get)(&after), S_OK) << r.what;
        EXPECT_EQ(after, r.value) << r.what << " is stored as given through the original interface";
    }
    // The very word the extended interface refused above is stored here, and reading it back
    // through the extended interface shows that both views share one set of settings.
    EXPECT_EQ(original->put_align(bad.get()), S_OK);
    EXPECT_EQ(extended->get_align(got.out()), S_OK);
    EXPECT_EQ(got.text(), L"middle");

    Bstr secret(L"pw-\u00e9"), top(L"Top"), pages(L"1-3,z");
    EXPECT_EQ(extended->put_password(secret.get()), S_OK);
    EXPECT_EQ(extended->get_password(got.out()), S_OK);
    EXPECT_EQ(got.text(), L"") << "the secret never comes back";
    EXPECT_EQ(extended->put_valign(top.get()), S_OK);
    EXPECT_EQ(extended->get_valign(got.out()), S_OK);
    EXPECT_EQ(got.text(), L"top");
    Bstr center(L"center");
    // valign and align do not share their middle word: "center" is refused here and "middle" is
    // refused by align.
    EXPECT_EQ(extended->put_valign(center.get()), E_INVALIDARG);
    EXPECT_EQ(takeErrorDescription(), L"valign must be bottom, middle or top, not 'center'");
    EXPECT_EQ(extended->put_pages(pages.get()), S_OK);
    EXPECT_EQ(extended->get_pages(got.out()), S_OK);
    EXPECT_EQ(got.text(), L"1-3,z");
    Bstr badPages(L"1-3,q");
    EXPECT_EQ(extended->put_pages(badPages.get()), E_INVALIDARG);
    // The message names only the part that failed, not the whole list; "1-3" parsed and "q" did
    // not.
    EXPECT_EQ(takeErrorDescription(), L"bad page list part 'q'");
    EXPECT_EQ(extended->get_pages(got.out()), S_OK);
    EXPECT_EQ(got.text(), L"1-3,z") << "a refused list leaves the old one";
    LONG jobs = 0;
    EXPECT_EQ(extended->get_jobs(&jobs), S_OK);
    EXPECT_EQ(jobs, 1) << "one job at a time unless the caller asks";
    EXPECT_EQ(extended->put_jobs(4), S_OK);
    EXPECT_EQ(extended->put_jobs(0), E_INVALIDARG);
    EXPECT_EQ(takeErrorDescription(), L"jobs must be 1 or more, not 0");
    EXPECT_EQ(extended->get_jobs(&jobs), S_OK);
    EXPECT_EQ(jobs, 4) << "a refused number leaves the old one";
    // Starts at 7, a value neither get may return, so a get that left it untouched could not pass
    // for 0 or 1.
    LONG flag = 7;
    // Automation's True is -1, so any code path taking a script's flag meets this value; it has to
    // read back as a plain 1.
    EXPECT_EQ(extended->put_quiet(-1), S_OK);
    EXPECT_EQ(extended->get_quiet(&flag), S_OK);
    EXPECT_EQ(flag, 1);
    // Nothing in this test sets noforce, so this is the value a new object starts with.
    EXPECT_EQ(extended->get_noforce(&flag), S_OK);
    EXPECT_EQ(flag, 1);
}

// What a script meets: a refused put comes back from IDispatch as an
// exception carrying the description and E_INVALIDARG; gets work by name.
TEST(ComClient, ScriptsSeeTheRefusalAsAnExceptionWithItsDescription)
{
    ComPtr<IDispatch> object;
    ASSERT_EQ(::CoCreateInstance(CLSID_PDFTessaroCom, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                 reinterpret_cast<void**>(object.GetAddressOf())),
              S_OK);
    // Copies the name because GetIDsOfNames wants a writable string. A failed lookup is reported
    // here, and the id then used for Invoke belongs to no member.
    auto idOf = [&](const wchar_t* name) {
        std::wstring text = name;
        LPOLESTR names[] = {text.data()};
        DISPID id = DISPID_UNKNOWN;
        EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << text;
        return id;
    };
    auto put = [&](const wchar_t* name, VARIANT& value, EXCEPINFO* exception) {
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{&value, &named, 1, 1};
        return object->Invoke(idOf(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr,
                              exception, nullptr);
    };
    auto get = [&](const wchar_t* name, VARIANT& result) {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        return object->Invoke(idOf(name), IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                              nullptr, nullptr);
    };

    Variant align, opacity;
    Variant::text(align, L"Sideways");
    // Zeroed so that its string pointers are null if Invoke fills nothing in. Whatever it does
    // fill in belongs to the caller, hence the three frees after the checks; SysFreeString accepts
    // null.
    EXCEPINFO exception{};
    // Through IDispatch the refusal takes two steps: Invoke itself returns DISP_E_EXCEPTION, and
    // the E_INVALIDARG a vtable caller would get directly is found in scode. The text quotes the
    // value in the case it was given.
    EXPECT_EQ(put(L"align", align, &exception), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_INVALIDARG);
    EXPECT_EQ(exception.bstrDescription ? std::wstring(exception.bstrDescription) : L"(none)",
              L"align must be left, center (or centre) or right, not 'Sideways'");
    ::SysFreeString(exception.bstrDescription);
    ::SysFreeString(exception.bstrSource);
    ::SysFreeString(exception.bstrHelpFile);

    opacity.vt = VT_I4;
    opacity.lVal = 55;
    EXPECT_EQ(put(L"Opacity", opacity, nullptr), S_OK);
    Variant read;
    EXPECT_EQ(get(L"opacity", read), S_OK);
    EXPECT_EQ(read.vt, VT_I4);
    EXPECT_EQ(read.lVal, 55);

    // The new settings' identifiers follow the original ones.
    const std::array<std::pair<const wchar_t*, DISPID>, 12> added = {{{L"password", 42}, {L"incremental", 43},
        {L"fullRewrite", 44}, {L"allowCertifiedChange", 45}, {L"pages", 46}, {L"valign", 47}, {L"under", 48},
        {L"quiet", 49}, {L"jobs", 50}, {L"lastWarnings", 51}, {L"lastError", 52}, {L"reproducible", 53}}};
    for (const auto& [name, id] : added) EXPECT_EQ(idOf(name), id) << name;
    EXPECT_EQ(idOf(L"posh"), 31) << "a get shares its put's identifier";
}

// Beside the call's answer, which stays as it was, the extended interface
// tells the last call's warnings and its failure as the command words them;
// reproducible runs give the same bytes without SOURCE_DATE_EPOCH.
TEST(ComClient, TheLastCallTellsItsWarningsAndItsErrorAndRunsReproduce)
{
    const Workspace ws;
    ComPtr<IPDFTessaroCom2> object;
    ASSERT_EQ(::CoCreateInstance(CLSID_PDFTessaroCom, nullptr, CLSCTX_INPROC_SERVER, IID_IPDFTessaroCom2,
                                 reinterpret_cast<void**>(object.GetAddressOf())),
              S_OK);
    // Reads warnings and error as a pair, so one comparison covers both and catches text left over
    // from an earlier call.
    auto last = [&]() {
        Bstr warnings, error;
        EXPECT_EQ(object->get_lastWarnings(warnings.out()), S_OK);
        EXPECT_EQ(object->get_lastError(error.out()), S_OK);
        return std::pair{warnings.text(), error.text()};
    };
    EXPECT_EQ(last(), (std::pair<std::wstring, std::wstring>{L"", L""}));
    // quiet stays on for the rest of the test, so the page list warning checked further down also
    // shows that quiet does not keep warnings out of lastWarnings.
    EXPECT_EQ(object->put_quiet(1), S_OK);
    const std::wstring missing = ws.out(L"none.pdf");
    EXPECT_EQ(stamp(object.Get(), missing, ws.out(L"o1.pdf"), &ws.logo), L"Input file open error\n");
    const auto [noWarnings, error] = last();
    EXPECT_EQ(noWarnings, L"");
    // The answer has a fixed text without a path, while lastError quotes the path and adds a
    // reason. Only the part before the reason is compared, since the system's wording depends on
    // its language.
    const std::wstring prefix = L"'" + missing + L"': Input file open error: ";
    EXPECT_EQ(error.substr(0, prefix.size()), prefix) << utf8(error);
    EXPECT_GT(error.size(), prefix.size()) << "the system's reason follows";
    // Windows system messages usually end in a full stop; the text here has to come without it.
    EXPECT_NE(error.back(), L'.') << utf8(error);

    // This is a list of two parts, page 1 and page 500, not one number. Page 1 exists and is
    // stamped, so the call succeeds, and the part that matches nothing becomes a warning. The
    // error from the failed call before must be gone as well.
    Bstr pages(L"1,500");
    EXPECT_EQ(object->put_pages(pages.get()), S_OK);
    EXPECT_EQ(stamp(object.Get(), ws.input, ws.out(L"o2.pdf"), &ws.logo), L"");
    EXPECT_EQ(last(), (std::pair<std::wstring, std::wstring>{
                          L"warning: page list part '500' names no page of '" + ws.input + L"', which has 1 page", L""}));

    LONG flag = 7;
    EXPECT_EQ(object->get_reproducible(&flag), S_OK);
    EXPECT_EQ(flag, 0);
    // Like the other flags, it accepts any nonzero number and reads back as 1.
    EXPECT_EQ(object->put_reproducible(2), S_OK);
    EXPECT_EQ(object->get_reproducible(&flag), S_OK);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(stamp(object.Get(), ws.input, ws.out(L"r1.pdf"), &ws.logo), L"");
    EXPECT_EQ(stamp(object.Get(), ws.input, ws.out(L"r2.pdf"), &ws.logo), L"");
    // Two files that could not be read would both come back empty and compare equal, so the first
    // is checked for content before the comparison.
    EXPECT_FALSE(readWide(ws.out(L"r1.pdf")).empty());
    EXPECT_EQ(readWide(ws.out(L"r1.pdf")), readWide(ws.out(L"r2.pdf")));
}

// The type library names the extended interface as the class's default, and
// says what every member of it does.
TEST(ComClient, TypeLibraryDescribesTheExtendedInterface)
{
    ComPtr<ITypeLib> library;
    // Asks for minor version 3 at least, so an older registered library that lacks the extended
    // interface cannot stand in for this one.
    ASSERT_EQ(::LoadRegTypeLib(LIBID_PDFTessaroLib, 1, 3, LOCALE_NEUTRAL, library.GetAddressOf()), S_OK);
    ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(library->GetTypeInfoOfGuid(CLSID_PDFTessaroCom, coclass.GetAddressOf()), S_OK);
    HREFTYPE ref = 0;
    // Index 0 is the first interface the class lists; the flags read below for the same index must
    // mark it as the default.
    ASSERT_EQ(coclass->GetRefTypeOfImplType(0, &ref), S_OK);
    ComPtr<ITypeInfo> first;
    ASSERT_EQ(coclass->GetRefTypeInfo(ref, first.GetAddressOf()), S_OK);
    std::wstring name;
    documentation(first.Get(), MEMBERID_NIL, &name);
    EXPECT_EQ(name, L"IPDFTessaroCom2");
    INT implFlags = 0;
    EXPECT_EQ(coclass->GetImplTypeFlags(0, &implFlags), S_OK);
    EXPECT_TRUE(implFlags & IMPLTYPEFLAG_FDEFAULT);

    ComPtr<ITypeInfo> dispatchView;
    ASSERT_EQ(library->GetTypeInfoOfGuid(IID_IPDFTessaroCom2, dispatchView.GetAddressOf()), S_OK);
    HREFTYPE vtableRef = 0;
    ASSERT_EQ(dispatchView->GetRefTypeOfImplType(-1, &vtableRef), S_OK);
    ComPtr<ITypeInfo> info;
    ASSERT_EQ(dispatchView->GetRefTypeInfo(vtableRef, info.GetAddressOf()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    // Copied out because the attributes are released before the loop that needs the count.
    const WORD count = attributes->cFuncs;
    EXPECT_EQ(attributes->cImplTypes, 1) << "derives from IPDFTessaroCom";
    info->ReleaseTypeAttr(attributes);
    // 17 gets of the original settings, a put and a get for each of the 9 new
    // ones, the gets of lastWarnings and lastError, reproducible's put and get.
    EXPECT_EQ(count, 17 + 2 * 9 + 2 + 2);
    for (UINT i = 0; i < count; ++i) {
        FUNCDESC* f = nullptr;
        ASSERT_EQ(info->GetFuncDesc(i, &f), S_OK);
        std::wstring member;
        const std::wstring help = documentation(info.Get(), f->memid, &member);
        // Rules out texts that merely repeat the name. "property posh" has 13 characters where
        // posh would need more than 4 + 20 = 24, so the original interface's formula would not
        // pass here.
        EXPECT_GT(help.size(), member.size() + 20) << "help text of " << utf8(member) << ": " << utf8(help);
        // The extended members follow the original ones in the vtable. The first has slot 7 + 18 =
        // 25, which is offset 200 in a 64-bit build, so clients of the original layout are not
        // disturbed.
        EXPECT_EQ(f->oVft, static_cast<SHORT>((kFirstOwnSlot + kMembers.size() + i) * sizeof(void*))) << i;
        info->ReleaseFuncDesc(f);
    }
}

// The DLL loaded as the system loads it, its exports called directly.
TEST(ComClient, UnloadsOnlyWithNoObjectAndNoLock)
{
    wchar_t module[MAX_PATH] = {};
    // RegGetValueW counts this size in bytes, not characters, so sizeof is the right measure even
    // for a wide buffer.
    DWORD size = sizeof(module);
    // A class identifier in text form is 32 digits, 4 hyphens and 2 braces, 38 characters in all,
    // plus the terminator.
    std::array<wchar_t, 39> clsid{};
    ::StringFromGUID2(CLSID_PDFTessaroCom, clsid.data(), static_cast<int>(clsid.size()));
    const std::wstring key = L"CLSID\\" + std::wstring(clsid.data()) + L"\\InprocServer32";
    // The null value name selects the key's default value, which holds the path COM itself loads
    // the server from. The test thus examines the registered DLL and not some other copy.
    ASSERT_EQ(::RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, module, &size),
              ERROR_SUCCESS);
    const HMODULE dll = ::LoadLibraryW(module);
    ASSERT_NE(dll, nullptr);
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnload = HRESULT(STDAPICALLTYPE*)();
    const auto getClassObject =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(::GetProcAddress(dll, "DllGetClassObject")));
    const auto canUnload =
        reinterpret_cast<CanUnload>(reinterpret_cast<void*>(::GetProcAddress(dll, "DllCanUnloadNow")));
    ASSERT_TRUE(getClassObject && canUnload);
    EXPECT_NE(::GetProcAddress(dll, "DllRegisterServer"), nullptr);
    EXPECT_NE(::GetProcAddress(dll, "DllUnregisterServer"), nullptr);

    // none starts out pointing at something, so finding it null afterwards proves that the failing
    // call cleared it, as COM requires of output pointers.
    int marker = 0;
    void* none = &marker;
    // An interface identifier is passed where a class identifier belongs, which gives a
    // well-formed identifier of a class the DLL does not serve.
    EXPECT_EQ(getClassObject(IID_IPDFTessaroCom, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);

    // The checks below read the DLL's own counts, which earlier tests in this process share, so
    // they mean something only if everything starts out released.
    ASSERT_EQ(canUnload(), S_OK) << "an object of an earlier test is still alive";
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(getClassObject(CLSID_PDFTessaroCom, IID_IClassFactory, reinterpret_cast<void**>(factory.GetAddressOf())),
              S_OK);
    ComPtr<IPDFTessaroCom> object;
    // A non-null outer object asks for aggregation. IUnknown is the one interface that may be
    // asked for in that case, so the refusal can only be about aggregation and not about the
    // interface.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory.Get()), IID_IUnknown,
                                      reinterpret_cast<void**>(object.GetAddressOf())),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPDFTessaroCom, reinterpret_cast<void**>(object.GetAddressOf())),
              S_OK);
    // The lock is counted apart from the objects: it keeps the DLL loaded after both the factory
    // and the object are gone, as the next checks show one step at a time.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    EXPECT_EQ(canUnload(), S_FALSE) << "object alive and locked";
    object.Reset();
    EXPECT_EQ(canUnload(), S_FALSE) << "still locked";
    // A new factory undoes the lock the released one took, so the lock belongs to the server as a
    // whole. GetAddressOf does not release a pointer already held, which is why factory and object
    // were both reset before being filled again.
    ASSERT_EQ(getClassObject(CLSID_PDFTessaroCom, IID_IClassFactory, reinterpret_cast<void**>(factory.GetAddressOf())),
              S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    // The lock has just been released, so from here the object alone must keep the DLL in use.
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(object.GetAddressOf())), S_OK);
    factory.Reset();
    EXPECT_EQ(canUnload(), S_FALSE) << "object alive";
    object.Reset();
    EXPECT_EQ(canUnload(), S_OK);
    ::FreeLibrary(dll);
}

// Returns 2 when the apartment cannot be entered, which sets it apart from a test failure. The
// apartment has to stay open around all the tests, because they create their objects on this
// thread.
int main(int argc, char** argv)
{
    // The single-threaded apartment, as the server's ThreadingModel asks.
    if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    ::testing::InitGoogleTest(&argc, argv);
    // The result is kept so that COM can be closed before returning; by then the tests' local
    // pointers have been released.
    const int failed = RUN_ALL_TESTS();
    ::CoUninitialize();
    return failed;
}
