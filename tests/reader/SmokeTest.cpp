/*
 * Writes a minimal one-page document to a temporary folder, opens it and checks that the catalog
 * is object 1 and that the table holds four entries, numbers 0 to 3.
 */
#include "reader/PdfDocument.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tessaro;
using namespace tessaro::test;

TEST(Smoke, OpensASmallDocument)
{
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    pdf.xrefTable("/Root 1 0 R");
    TempDir dir;
    CPdfDocument doc;
    doc.open(dir.write("a.pdf", pdf.bytes()));
    EXPECT_EQ(doc.xref().rootNum, 1);
    EXPECT_EQ(doc.xref().entries().size(), 4u);
}
