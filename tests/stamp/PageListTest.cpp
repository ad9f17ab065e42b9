// Page lists: which pages of a 20-page file get the picture, and the
// messages for lists that cannot be read.

#include "stamp/PageList.h"
#include "tests/stamp/StampTestSupport.h"

#include <set>

using namespace tessaro;
using namespace tessaro::test;

namespace {

constexpr int kPages = 20;

PdfBuilder twentyPages()
{
    // The pages have no /Resources and inherit none, so a stamped page gets its own in its own
    // object. The search for the picture's name below depends on that: in shared resources, it
    // would not tell which pages were stamped.
    return pagesFixture(std::vector<std::string>(kPages, "<< /Type /Page /Parent 2 0 R >>"));
}

std::set<int> range(int first, int last, int step = 1)
{
    std::set<int> pages;
    for (int p = first; p <= last; p += step) pages.insert(p);
    return pages;
}

} // namespace

TEST(PageList, SelectsThePagesOfTheListOnceEach)
{
    // With 20 pages, r2 is 19 and r20 is 1. Ranges are cut to the file: 19-30 leaves 19 and 20, of
    // which :even keeps 20, and r25-3 starts before page 1 and gives 1 to 3. A single page outside
    // the file selects nothing and is no error, even with more digits than an integer holds.
    const struct {
        const char* list;
        std::set<int> pages;
        Configure legacy = {};  // page rules the list replaces
    } cases[] = {
        {"1-3,7,r2-z", {1, 2, 3, 7, 19, 20}},
        {"1-z:even", range(2, 20, 2)},
        {"1-last:odd", range(1, 19, 2)},
        {"z", {20}},
        {"LAST", {20}},
        {"r1,r3,r20", {1, 18, 20}},
        {"z-r3", {18, 19, 20}},
        // Parity is the page number's, not the place in the range.
        {"2-6:odd", {3, 5}},
        {"6-2:Even", {2, 4, 6}},
        {"5-2", {2, 3, 4, 5}},
        {"1-5,3-8,8,8", range(1, 8)},
        {"1-z:even,1-z:odd", range(1, 20)},
        {"19-30:even", {20}},
        {"18-25", {18, 19, 20}},
        {"r25-3", {1, 2, 3}},
        {"30,r25,99999999999999999999", {}},
        {" 1 , 20\t", {1, 20}},
        {"12", {12}, [](CStampJob& j) {
             j.options.startPage = 13;
             j.options.nth = 2;
         }},
        {"1-2", {1, 2}, [](CStampJob& j) {
             j.options.useend = true;
             j.options.startPage = 0;
             j.options.send = 1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const auto run = runStamp(
            twentyPages(),
            [&](CStampJob& job) {
                if (c.legacy) c.legacy(job);
                job.options.pages = c.list;
            },
            redJpeg(), Validate::no);
        ASSERT_EQ(run->error, "");
        std::set<int> stamped;
        for (int p = 1; p <= kPages; ++p) {
            const std::string page = run->out.object(2 + p);
            // A missing object reads as empty text and would otherwise pass for an unstamped page.
            ASSERT_NE(page, "");
            // Page p is object 2 + p. The space after the name keeps /Im12 from matching /Im123.
            if (page.find("/" + run->imName + " ") != std::string::npos) stamped.insert(p);
        }
        EXPECT_EQ(stamped, c.pages);
        // Each stamped page gets its own two streams, once.
        EXPECT_EQ(run->out.xref.size(), static_cast<size_t>(kPages + 3 + 2 + 2 * c.pages.size()));
    }
}

TEST(PageList, BadListsNameTheBadPartAndWriteNothing)
{
    // Spaces around a part are dropped, those inside it are not. Page 0 is bad from either end,
    // while a number past the last page passes, as check() is given no page count. An empty part
    // has no text to quote, so its position is named.
    const std::pair<const char*, const char*> cases[] = {
        {"x7", "bad page list part 'x7'"},
        {"1-3, x7 ,9", "bad page list part 'x7'"},
        {"0", "bad page list part '0'"},
        {"r0-z", "bad page list part 'r0-z'"},
        {"r", "bad page list part 'r'"},
        {"1-", "bad page list part '1-'"},
        {"-3", "bad page list part '-3'"},
        {"1-2-3", "bad page list part '1-2-3'"},
        {"1.5", "bad page list part '1.5'"},
        {"+2", "bad page list part '+2'"},
        {"1-z:all", "bad page list part '1-z:all'"},
        {"3:", "bad page list part '3:'"},
        {"1-z :even", "bad page list part '1-z :even'"},
        {"odd", "bad page list part 'odd'"},
        {"1,,3", "bad page list: part 2 is empty"},
        {"1,", "bad page list: part 2 is empty"},
        {" ", "bad page list: part 1 is empty"},
    };
    for (const auto& [list, message] : cases) {
        SCOPED_TRACE(list);
        EXPECT_EQ(CPageList::check(list), message);
    }
    EXPECT_EQ(CPageList::check("1-3,7,r2-z,1-z:even"), "");

    // The valid part before the bad one must not get page 2 stamped: the whole list is refused.
    const auto run = runStamp(twentyPages(), [](CStampJob& job) { job.options.pages = "2,x7"; });
    EXPECT_EQ(run->error, "\nbad page list part 'x7'\n");
    EXPECT_FALSE(run->outputExists);
}
