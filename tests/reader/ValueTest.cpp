// PDF values: shared composites, texts that end at a NUL byte, resolving.
#include "tests/reader/ReaderTestUtil.h"

#include <gtest/gtest.h>

using namespace tessaro;
using namespace tessaro::test;

// Covers both ways to share a composite: copying the value, and handing its pointer to
// setDictionary. Either one raises the count to 2, and what is added through one holder shows
// through the other.
TEST(Value, CopiesShareCompositesUntilTheLastHolderGoes)
{
    CPdfObject first;
    first.setNewArray(nullptr);
    CPdfArray* array = first.array();
    {
        CPdfObject copy(first);
        EXPECT_EQ(array->refCount(), 2);
        copy.array()->append(CPdfObject::makeInteger(7));
        copy.clear();
        EXPECT_EQ(copy.kind(), kindEmpty);
        EXPECT_EQ(array->refCount(), 1);
    }
    EXPECT_EQ(describe(first), "[i:7]");

    CPdfObject dict;
    dict.setNewDictionary(nullptr);
    CPdfObject shared;
    shared.setDictionary(dict.dictionary());
    EXPECT_EQ(dict.dictionary()->refCount(), 2);
    dict.dictionary()->add("Key", CPdfObject::makeName("Value"));
    dict.clear();
    EXPECT_EQ(shared.dictionary()->refCount(), 1);
    EXPECT_TRUE(shared.dictionary()->get("Key").isName("Value"));
}

// The explicit length 5 carries the bytes after the NUL into each setter, so the cut to "ab"
// happens in the value and not in the literal.
TEST(Value, TextsEndAtTheFirstNul)
{
    const std::string_view withNul("ab\0cd", 5);
    CPdfObject value;
    value.setString(withNul);
    EXPECT_EQ(value.text(), "ab");
    value.setName(withNul);
    EXPECT_EQ(describe(value), "/ab");
    value.setKeyword(withNul);
    EXPECT_EQ(describe(value), "k:ab");

    CPdfDict dict(nullptr);
    dict.add(withNul, CPdfObject::makeInteger(1));
    dict.add("ab", CPdfObject::makeInteger(2));  // the same key: the first value stays
    EXPECT_EQ(describe(dict.get("ab")), "i:1");
}

// Object 4 holds nothing but a reference, and resolving has to stop there instead of going on to
// (five). Without a reader a reference comes back unchanged, and a direct value resolves to
// itself.
TEST(Value, ResolvingFollowsOneLevelOnly)
{
    PdfBuilder pdf;
    addPages(pdf);
    pdf.object(4, "5 0 R");
    pdf.object(5, "(five)");
    pdf.xrefTable("/Root 1 0 R");
    OpenedPdf opened(pdf);
    const CPdfObject four = CPdfObject::makeReference(4, 0);
    EXPECT_EQ(describe(four.resolve(&opened.xref())), "5 0 R");
    EXPECT_EQ(describe(four.resolve(nullptr)), "4 0 R");
    EXPECT_EQ(describe(CPdfObject::makeInteger(3).resolve(&opened.xref())), "i:3");
}
