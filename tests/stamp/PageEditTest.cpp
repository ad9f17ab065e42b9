// The edits of a stamped page: its contents run the opening stream first
// and the stamp stream last, and its resources name the picture and the
// transparency state, wherever they are held.

#include "tests/stamp/StampTestSupport.h"

#include <stdexcept>

using namespace tessaro;
using namespace tessaro::test;

namespace {

// The names and object numbers in braces are known only once a job has run, as the key in the
// names is partly random, so check() has run->fill() put them in. New objects are numbered from
// the input's table size up: if the last input object is 5, the state {G} is 6, the picture {I} is
// 7, and the page's opening stream {Q} and stamp stream {S} are 8 and 9.
const char* const kXObjectDict = "/XObject << /{IM} {I} 0 R >>";
const char* const kGsDict = "/ExtGState << /{GS} {G} 0 R >>";

// These streams take objects 4 and 5, so objects added by a case start at 6. A page that names
// just one of the two leaves the other unreferenced, and check() still expects that one to be
// copied unchanged.
void contentStreams(PdfBuilder& pdf)
{
    pdf.stream(4, "", "0 0 m 10 10 l S");
    pdf.stream(5, "", "20 20 m 30 30 l S");
}

// One gray pixel of 8 bits needs exactly one byte of data, so the single \x80 is a complete image.
// Cases use it where a resource dictionary already names a picture, so that the new entry has to
// go in beside an old one.
void picture(PdfBuilder& pdf, int number)
{
    pdf.stream(number, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
               "\x80");
}

// The page is object 3 under the page tree node 2. rootEntries lands at the end of that node's
// dictionary, which is how a case gives the page resources to inherit.
PdfBuilder onePage(const std::string& page, const std::function<void(PdfBuilder&)>& more = {},
                   const std::string& rootEntries = "")
{
    return pagesFixture({page}, rootEntries, [&](PdfBuilder& pdf) {
        contentStreams(pdf);
        // Calling an empty std::function throws, and cases with no objects of their own pass none.
        if (more) more(pdf);
    });
}

// An object missing from edited is not ignored: check() demands that it come out as it went in, so
// a case also fixes what the job must leave alone.
struct Case {
    const char* name;
    PdfBuilder pdf;
    std::map<int, std::string> edited;  // object number -> its whole expected text, with {..} names
};

// The comparison is exact, down to single spaces, and runs from the object number through the
// newline after endobj: text(9, "<<>>") is "9 0 obj\n<<>>\nendobj\n". The generation is fixed at
// 0, which is what the fixtures here use.
std::string text(int n, const std::string& body)
{
    return std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
}

// Every case: the edited objects read exactly as expected, and every other
// input object is copied byte for byte.
void check(const Case& c)
{
    SCOPED_TRACE(c.name);
    const auto run = runStamp(c.pdf);
    // A failed ASSERT returns from check() only, so a job that fails ends this case and the
    // caller's loop goes on with the next.
    ASSERT_EQ(run->error, "");
    for (const auto& [n, expected] : c.edited) EXPECT_EQ(run->out.object(n), run->fill(expected)) << "object " << n;
    // The state is the first new object, so the loop covers exactly the input's numbers. It starts
    // at 1 because object 0 heads the free list and has no text.
    for (int n = 1; n < run->extGStateNum; ++n) {
        if (c.edited.count(n)) continue;
        int64_t offset = 0;
        try {
            // The builder throws for a number it was never given. Such gaps are normal: a case
            // that adds only a font as object 7 leaves 6 free, with nothing to compare.
            offset = c.pdf.offsetOf(n);
        } catch (const std::out_of_range&) {
            continue;
        }
        const auto start = static_cast<size_t>(offset);
        // The 7 covers "endobj" and its newline. The search takes the first "endobj" after the
        // start, so a fixture's strings and streams must not contain that word, or the text to
        // compare would be cut short.
        const std::string input = c.pdf.bytes().substr(start, c.pdf.bytes().find("endobj", start) + 7 - start);
        EXPECT_EQ(run->out.object(n), input) << "object " << n << " should be untouched";
    }
}

} // namespace

// A reader runs the streams of a /Contents array in order as one program. The opening stream must
// therefore come before anything that can change the graphics state, and the stamp stream after
// everything the page paints, or the page could cover the picture.
TEST(PageEdit, ContentsGainTheOpeningStreamFirstAndTheStampStreamLast)
{
    // The new entries go in directly after "<<" and the old inner space stays behind them, hence
    // the space before the closing ">>".
    const std::string resourcesAfter = std::string("/Resources <<") + kXObjectDict + kGsDict + " >>";
    // Spaces show where the text was cut. A single reference is wrapped along with the white space
    // on both sides: " 4 0 R " becomes "[{Q} 0 R  4 0 R  {S} 0 R ]", with two spaces each side of
    // the old reference, and the next key follows the bracket directly. In an existing array the
    // additions go just inside the brackets, so white space after "]" stays outside. A missing key
    // is put right after the page's "<<".
    const Case cases[] = {
        {"absent",
         onePage("<< /Type /Page /Parent 2 0 R /Resources << >> >>"),
         {{3, text(3, "<</Contents [{Q} 0 R {S} 0 R ] /Type /Page /Parent 2 0 R " + resourcesAfter + " >>")}}},
        {"a reference right before the next key",
         onePage("<< /Type /Page /Parent 2 0 R /Contents 4 0 R/Resources << >> >>"),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R /Contents[{Q} 0 R  4 0 R {S} 0 R ]" + resourcesAfter + " >>")}}},
        {"a reference last in the page",
         onePage("<< /Type /Page /Parent 2 0 R /Resources << >>\n/Contents 4 0 R\n>>"),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R " + resourcesAfter + "\n/Contents[{Q} 0 R  4 0 R\n {S} 0 R ]>>")}}},
        {"an array",
         onePage("<< /Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R] /Resources << >> >>"),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R /Contents [{Q} 0 R 4 0 R 5 0 R {S} 0 R ] " + resourcesAfter + " >>")}}},
        {"a reference to an array: the array object is edited",
         onePage("<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << >> >>",
                 [](PdfBuilder& pdf) { pdf.object(6, "[4 0 R\n5 0 R]"); }),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R " + resourcesAfter + " >>")},
          {6, text(6, "[{Q} 0 R 4 0 R\n5 0 R {S} 0 R ]")}}},
        {"an array shared with another page: each page gets an array of its own",
         pagesFixture({"<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << >> >>",
                       "<< /Type /Page /Parent 2 0 R /Contents 6 0 R/Resources << >> >>"},
                      "",
                      [](PdfBuilder& pdf) {
                          // Two pages take objects 3 and 4, so the shared array is 6 and its
                          // streams are 7 and 8. Object 6 is not listed as edited and must stay as
                          // it was: with both pages' streams added to it, each page would run the
                          // other's stamp too. Its items are copied into both pages, with {Q2} and
                          // {S2} as the second page's pair.
                          pdf.object(6, "[7 0 R\n8 0 R]");
                          pdf.stream(7, "", "0 0 m 10 10 l S");
                          pdf.stream(8, "", "20 20 m 30 30 l S");
                      }),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R /Contents [{Q} 0 R 7 0 R\n8 0 R {S} 0 R ] " + resourcesAfter + " >>")},
          {4, text(4, "<< /Type /Page /Parent 2 0 R /Contents [{Q2} 0 R 7 0 R\n8 0 R {S2} 0 R ]" + resourcesAfter + " >>")}}},
        {"keys inside an annotation's text and dictionaries are not the page's",
         onePage("<< /Type /Page /Parent 2 0 R /Annots [<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] "
                 "/Contents (see /Contents 5 0 R and /Resources << >>) /AP << /Resources 9 >> >>] "
                 "/Contents 4 0 R /Resources << /ProcSet [/PDF] >> >>"),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R /Annots [<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] "
                      "/Contents (see /Contents 5 0 R and /Resources << >>) /AP << /Resources 9 >> >>] "
                      "/Contents[{Q} 0 R  4 0 R  {S} 0 R ]/Resources <<" + std::string(kXObjectDict) + kGsDict
                      + " /ProcSet [/PDF] >> >>")}}},
    };
    for (const Case& c : cases) check(c);
}

// An edit goes to the object that really holds the dictionary, so a page whose resources are
// elsewhere changes only in /Contents. Inherited resources are extended in the node because a
// /Resources entry on the page would hide the node's, and the page would lose its fonts.
TEST(PageEdit, ResourcesNameThePictureAndTheStateWhereverTheyAreHeld)
{
    const char* const contentsEdited = "/Contents[{Q} 0 R  4 0 R  {S} 0 R ]";
    // The font entry shows that resources are added to and not replaced: without /F1 the page
    // could no longer show text set in it.
    auto font = [](PdfBuilder& pdf) { pdf.object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"); };
    // A missing sub-dictionary is added whole, while an existing one gains a single entry after
    // its "<<". A value that is null or leads to no object is overwritten where it stands, so its
    // key is not written twice. When one object serves as both sub-dictionaries, two insertions
    // fall at the same position and both must survive, picture first.
    const Case cases[] = {
        {"direct, with neither sub-dictionary",
         onePage("<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 7 0 R >> >> >>", font),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R " + std::string(contentsEdited) + "/Resources <<" + kXObjectDict
                          + kGsDict + " /Font << /F1 7 0 R >> >> >>")}}},
        {"direct, with both sub-dictionaries",
         onePage("<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject << /Im0 8 0 R >> "
                 "/ExtGState << /GS0 9 0 R >> >> >>",
                 [](PdfBuilder& pdf) {
                     picture(pdf, 8);
                     pdf.object(9, "<< /Type /ExtGState /CA 1 >>");
                 }),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R " + std::string(contentsEdited)
                          + "/Resources << /XObject << /{IM} {I} 0 R  /Im0 8 0 R >> "
                            "/ExtGState << /{GS} {G} 0 R  /GS0 9 0 R >> >> >>")}}},
        {"by reference: the resources object is edited",
         onePage("<< /Type /Page /Parent 2 0 R /Resources 7 0 R /Contents 4 0 R >>",
                 [](PdfBuilder& pdf) {
                     // This object needs both kinds of edit at once: a new /ExtGState after its
                     // own "<<", and an entry inside the /XObject it already has.
                     pdf.object(7, "<< /XObject << /Im0 8 0 R >> >>");
                     picture(pdf, 8);
                 }),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R /Resources 7 0 R /Contents[{Q} 0 R  4 0 R  {S} 0 R ]>>")},
          {7, text(7, "<<" + std::string(kGsDict) + " /XObject << /{IM} {I} 0 R  /Im0 8 0 R >> >>")}}},
        {"sub-dictionaries by reference: each is edited",
         onePage("<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject 8 0 R /ExtGState 9 0 R >> >>",
                 [](PdfBuilder& pdf) {
                     pdf.object(8, "<< /Im0 10 0 R >>");
                     // With no inner space to keep, the inserted " /{GS} {G} 0 R " alone separates
                     // the brackets, giving one space before ">>". The "<< >>" of other cases
                     // gives two.
                     pdf.object(9, "<<>>");
                     picture(pdf, 10);
                 }),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R " + std::string(contentsEdited)
                          + "/Resources << /XObject 8 0 R /ExtGState 9 0 R >> >>")},
          {8, text(8, "<< /{IM} {I} 0 R  /Im0 10 0 R >>")},
          {9, text(9, "<< /{GS} {G} 0 R >>")}}},
        {"/Contents first, /XObject by reference, /ExtGState direct",
         onePage("<< /Type /Page /Contents 4 0 R /Parent 2 0 R /Resources << /XObject 8 0 R /ExtGState << >> >> >>",
                 [](PdfBuilder& pdf) { pdf.object(8, "<< >>"); }),
         {{3, text(3, "<< /Type /Page /Contents[{Q} 0 R  4 0 R  {S} 0 R ]/Parent 2 0 R "
                      "/Resources << /XObject 8 0 R /ExtGState << /{GS} {G} 0 R  >> >> >>")},
          {8, text(8, "<< /{IM} {I} 0 R  >>")}}},
        {"one object serving as both sub-dictionaries gets both entries",
         onePage("<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject 8 0 R /ExtGState 8 0 R >> >>",
                 [](PdfBuilder& pdf) { pdf.object(8, "<< >>"); }),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R " + std::string(contentsEdited)
                          + "/Resources << /XObject 8 0 R /ExtGState 8 0 R >> >>")},
          {8, text(8, "<< /{IM} {I} 0 R  /{GS} {G} 0 R  >>")}}},
        {"a null sub-dictionary, or one naming a missing object, is replaced",
         onePage("<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject null /ExtGState 99 0 R >> >>"),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R " + std::string(contentsEdited)
                          + "/Resources << /XObject << /{IM} {I} 0 R >> /ExtGState << /{GS} {G} 0 R >> >> >>")}}},
        {"none anywhere: the page gets its own",
         onePage("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>"),
         {{3, text(3, "<</Resources <<" + std::string(kXObjectDict) + kGsDict
                          + ">> /Type /Page /Parent 2 0 R /Contents[{Q} 0 R  4 0 R  {S} 0 R ]>>")}}},
        {"inherited from a node's direct dictionary: the node is edited",
         onePage("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>", font, "/Resources << /Font << /F1 7 0 R >> >>"),
         {{2, text(2, "<< /Type /Pages /Kids [3 0 R ] /Count 1 /MediaBox [0 0 612 792] /Resources <<"
                          + std::string(kXObjectDict) + kGsDict + " /Font << /F1 7 0 R >> >> >>")},
          {3, text(3, "<< /Type /Page /Parent 2 0 R /Contents[{Q} 0 R  4 0 R  {S} 0 R ]>>")}}},
        {"inherited by reference: the resources object is edited",
         onePage("<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>",
                 [](PdfBuilder& pdf) { pdf.object(7, "<< /ProcSet [/PDF] >>"); }, "/Resources 7 0 R"),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R /Contents[{Q} 0 R  4 0 R  {S} 0 R ]>>")},
          {7, text(7, "<<" + std::string(kXObjectDict) + kGsDict + " /ProcSet [/PDF] >>")}}},
    };
    for (const Case& c : cases) check(c);
}

// The nearest node holding /Resources is edited, not one further up.
TEST(PageEdit, InheritedResourcesAreEditedAtTheNearestNodeHoldingThem)
{
    // Built by hand because onePage hangs its page directly under node 2, and this case needs a
    // second node between them. Object 2 is not listed as edited, so a change to the outer
    // /Resources fails the check.
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [6 0 R] /Count 1 /MediaBox [0 0 612 792] /Resources << /ProcSet [/PDF] >> >>");
    contentStreams(pdf);
    pdf.object(6, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 /Resources << /ProcSet [/Text] >> >>");
    pdf.object(7, "<< /Type /Page /Parent 6 0 R /Contents 4 0 R >>");
    pdf.xrefTable("/Root 1 0 R");
    check({"two nodes with resources",
           pdf,
           {{6, text(6, "<< /Type /Pages /Parent 2 0 R /Kids [7 0 R] /Count 1 /Resources <<" + std::string(kXObjectDict)
                            + kGsDict + " /ProcSet [/Text] >> >>")},
            {7, text(7, "<< /Type /Page /Parent 6 0 R /Contents[{Q} 0 R  4 0 R  {S} 0 R ]>>")}}});
}

// The stamp's names never clash with names a stamped page already uses,
// even when the page takes every name the random draws can give.
TEST(PageEdit, StampNamesAvoidThePagesOwnNames)
{
    std::string names;
    // A draw gives at most 32767 + 999 = 33766, and the loop takes every key from 0 to 33767.
    // Whatever is drawn, the first free key above it is 33768, which makes the result below
    // predictable.
    for (int key = 0; key < 32768 + 1000; ++key) names += "/Im" + std::to_string(key) + " 5 0 R ";
    const auto run = runStamp(pagesFixture({"<< /Type /Page /Parent 2 0 R /Resources << /XObject 4 0 R >> >>"}, "",
                                           [&](PdfBuilder& pdf) {
                                               // The names sit in an object of their own, so they
                                               // are found only if the page's /XObject reference is
                                               // followed.
                                               pdf.object(4, "<< " + names + ">>");
                                               // All the names share one empty form, so each leads
                                               // to a real object without adding thousands more to
                                               // the file.
                                               pdf.stream(5, "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "");
                                           }));
    ASSERT_EQ(run->error, "");
    EXPECT_EQ(run->imName, "Im33768");
    // No /GS name is taken here, yet the state's name moves along, because one key serves both
    // names.
    EXPECT_EQ(run->gsName, "GS33768");
    // The entry must have joined the page's own dictionary. A search replaces the full comparison,
    // as the object holds more than 33,000 names.
    EXPECT_NE(run->out.object(4).find(run->fill(" /{IM} {I} 0 R ")), std::string::npos);
}

// Page dictionaries as readers take them: a key given twice means its last
// entry, a null or a reference to no object means no entry at all, and a
// stray /Linearized is just a key. Each page is stamped where readers look,
// every edited key is written once, and the picture shows.
TEST(PageEdit, PagesAreEditedAsReadersTakeThem)
{
    // Used where a whole value is replaced or a missing entry is written: there is no old inner
    // space to keep, so ">>" follows directly, unlike in resourcesAfter.
    const std::string ours = "<<" + std::string(kXObjectDict) + kGsDict + ">>";
    const std::string resourcesAfter = std::string("/Resources <<") + kXObjectDict + kGsDict + " >>";
    auto font = [](PdfBuilder& pdf) { pdf.object(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"); };
    // An earlier duplicate is cut out and one space put in its place. Together with the spaces
    // around it that makes three, or five where two neighbouring entries go. A dead reference in a
    // /Contents array leaves nothing but its surrounding spaces: "[4 0 R 98 0 R]" becomes "[{Q} 0
    // R 4 0 R  {S} 0 R ]".
    const Case cases[] = {
        {"/Contents twice: the last is edited, the first goes",
         onePage("<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << >> /Contents 4 0 R >>"),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R   " + resourcesAfter + " /Contents[{Q} 0 R  4 0 R  {S} 0 R ]>>")}}},
        {"/Contents twice, an array last",
         onePage("<< /Type /Page /Parent 2 0 R /Contents [5 0 R] /Resources << >> /Contents [4 0 R] >>"),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R   " + resourcesAfter + " /Contents [{Q} 0 R 4 0 R {S} 0 R ] >>")}}},
        {"/Contents twice, the last restoring more than it saves: the stamp starts from the page's own state",
         onePage("<< /Type /Page /Parent 2 0 R /Contents [5 0 R] /Resources << >> /Contents 6 0 R >>",
                 [](PdfBuilder& pdf) { pdf.stream(6, "", "Q 4 0 0 4 0 0 cm"); }),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R   " + resourcesAfter + " /Contents[{Q} 0 R  6 0 R  {S} 0 R ]>>")}}},
        {"/Resources twice: the last is edited, the first goes",
         onePage("<< /Type /Page /Parent 2 0 R /Resources << /ProcSet [/PDF] >> /Contents 4 0 R /Resources << /Font << /F1 7 0 R >> >> >>",
                 font),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R   /Contents[{Q} 0 R  4 0 R  {S} 0 R ]/Resources <<"
                          + std::string(kXObjectDict) + kGsDict + " /Font << /F1 7 0 R >> >> >>")}}},
        {"/XObject and /ExtGState twice in the resources",
         onePage("<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject << /Im0 8 0 R >> /ExtGState 9 0 R "
                 "/XObject << /Im1 8 0 R >> /ExtGState << >> >> >>",
                 [](PdfBuilder& pdf) {
                     picture(pdf, 8);
                     // Only the earlier /ExtGState entry, which is cut, refers to this object. It
                     // must come out unchanged, since the state belongs in the direct dictionary
                     // given last.
                     pdf.object(9, "<< /GS0 << /CA 1 >> >>");
                 }),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R /Contents[{Q} 0 R  4 0 R  {S} 0 R ]/Resources <<     "
                      "/XObject << /{IM} {I} 0 R  /Im1 8 0 R >> /ExtGState << /{GS} {G} 0 R  >> >> >>")}}},
        {"/Resources null: the page gets its own in its place",
         onePage("<< /Type /Page /Parent 2 0 R /Resources null /Contents 4 0 R >>"),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R /Resources " + ours + " /Contents[{Q} 0 R  4 0 R  {S} 0 R ]>>")}}},
        {"/Resources past the table: the page gets its own in its place",
         onePage("<< /Type /Page /Parent 2 0 R /Resources 99 0 R /Contents 4 0 R >>"),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R /Resources " + ours + " /Contents[{Q} 0 R  4 0 R  {S} 0 R ]>>")}}},
        {"/Resources null under a node that has them: the node's are edited",
         onePage("<< /Type /Page /Parent 2 0 R /Resources null /Contents 4 0 R >>", font, "/Resources << /Font << /F1 7 0 R >> >>"),
         {{2, text(2, "<< /Type /Pages /Kids [3 0 R ] /Count 1 /MediaBox [0 0 612 792] /Resources <<"
                          + std::string(kXObjectDict) + kGsDict + " /Font << /F1 7 0 R >> >> >>")},
          {3, text(3, "<< /Type /Page /Parent 2 0 R /Resources null /Contents[{Q} 0 R  4 0 R  {S} 0 R ]>>")}}},
        {"/Contents null: our two streams in its place",
         onePage("<< /Type /Page /Parent 2 0 R /Contents null /Resources << >> >>"),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R /Contents [{Q} 0 R {S} 0 R ] " + resourcesAfter + " >>")}}},
        {"/Contents past the table: our two streams in its place",
         onePage("<< /Type /Page /Parent 2 0 R /Contents 99 0 R /Resources << >> >>"),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R /Contents [{Q} 0 R {S} 0 R ] " + resourcesAfter + " >>")}}},
        {"a reference past the table in a /Contents array: dropped",
         onePage("<< /Type /Page /Parent 2 0 R /Contents [4 0 R 98 0 R] /Resources << >> >>"),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R /Contents [{Q} 0 R 4 0 R  {S} 0 R ] " + resourcesAfter + " >>")}}},
        {"a reference past the table first in a contents array object: dropped",
         onePage("<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << >> >>",
                 [](PdfBuilder& pdf) { pdf.object(6, "[98 0 R 4 0 R 5 0 R]"); }),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R " + resourcesAfter + " >>")},
          {6, text(6, "[{Q} 0 R  4 0 R 5 0 R {S} 0 R ]")}}},
        {"references past the table in a contents array two pages share: dropped from each page's own",
         pagesFixture({"<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << >> >>",
                       "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << >> >>"},
                      "",
                      [](PdfBuilder& pdf) {
                          // Neither 98, past the end of the table, nor 0, the head of the free
                          // list, is an object, so both references go. The pages get arrays of
                          // their own, and object 6 itself keeps the dead references.
                          pdf.object(6, "[7 0 R 98 0 R 0 0 R]");
                          pdf.stream(7, "", "0 0 m 10 10 l S");
                      }),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R /Contents [{Q} 0 R 7 0 R   {S} 0 R ] " + resourcesAfter + " >>")},
          {4, text(4, "<< /Type /Page /Parent 2 0 R /Contents [{Q2} 0 R 7 0 R   {S2} 0 R ] " + resourcesAfter + " >>")}}},
        {"/Rotate past the table counts as none",
         onePage("<< /Type /Page /Parent 2 0 R /Rotate 99 0 R /Contents 4 0 R /Resources << >> >>"),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R /Rotate 99 0 R /Contents[{Q} 0 R  4 0 R  {S} 0 R ]" + resourcesAfter
                          + " >>")}}},
        {"a stray /Linearized on a page: stamped, not dropped",
         onePage("<< /Type /Page /Parent 2 0 R /Linearized 1 /Contents 4 0 R /Resources << >> >>"),
         {{3, text(3, "<< /Type /Page /Parent 2 0 R /Linearized 1 /Contents[{Q} 0 R  4 0 R  {S} 0 R ]" + resourcesAfter
                          + " >>")}}},
    };
    for (const Case& c : cases) check(c);

    // The picture shows where it is placed, on every one of those pages.
    if (!haveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm is needed to see the picture";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A second run is needed because check() keeps its job to itself and sets no size for the
        // picture.
        const auto run = runStamp(c.pdf, [](CStampJob& job) {
            job.options.width = 100;
            job.options.height = 60;
        });
        ASSERT_EQ(run->error, "");
        const Image image = renderPage(run->outputPath, 1);
        // The page is 792 points high, so this height means one pixel per point, which the
        // position below relies on.
        ASSERT_EQ(image.height, 792);
        // Image rows count from the top and PDF heights from the bottom, so the centre (70, 40) is
        // at row 752. The point also catches a stamp drawn under the fourfold scaling of the "Q 4
        // 0 0 4 0 0 cm" page: its picture would cover [80 40 480 280] and miss x = 70.
        const uint8_t* inside = image.at(70, 792 - 40);  // the middle of [20 10 120 70]
        EXPECT_GT(inside[0], 200);
        // Bare white paper also passes the test for red, so low green and blue are what prove the
        // picture is there.
        EXPECT_LT(inside[1], 60);
        EXPECT_LT(inside[2], 60);
    }
}
