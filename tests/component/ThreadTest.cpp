// Separate automation objects on separate threads share no state: eight
// threads stamp eight different files at once, and every output is whole and
// carries its own stamp.
#include "component/PDFTessaroCom.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <latch>
#include <regex>
#include <set>
#include <thread>

using namespace tessaro;
using namespace tessaro::test;

namespace {

constexpr int kThreads = 8;
constexpr std::string_view kPageEntries = "/MediaBox [0 0 300 300] /Resources << >>";

} // namespace

TEST(PDFTessaroComThreads, EightObjectsOnEightThreadsStampEightFiles)
{
    TempDir dir;
    const std::string logo = dir.write("logo.jpg", makeJpeg(12, 6, 3, {255, 0, 0}));
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    // File i has i + 1 pages, so that outputs mixed up between threads show.
    for (int i = 0; i < kThreads; ++i) {
        inputs.push_back(dir.write("in" + std::to_string(i) + ".pdf", pdfWithPages(i + 1, kPageEntries)));
        outputs.push_back(dir.file("out" + std::to_string(i) + ".pdf"));
    }
    std::vector<std::string> results(kThreads);
    std::vector<std::string> progress(kThreads);
    {
        std::latch start(kThreads);
        std::vector<std::jthread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back([&, i] {
                PDFTessaroCom com;
                com.put_opacity(10 * (i + 1));
                com.setProgressCallback([&text = progress[i]](std::string_view piece) { text += piece; });
                start.arrive_and_wait();
                results[i] = com.getPDFTessaroFile(inputs[i].c_str(), outputs[i].c_str(), logo.c_str(), "");
            });
        }
    }

    const std::regex stampDraw("/Im([0-9]+) Do\nQ\n");
    for (int i = 0; i < kThreads; ++i) {
        SCOPED_TRACE("thread " + std::to_string(i));
        EXPECT_EQ(results[i], "");
        EXPECT_EQ(progress[i].rfind("Input file: '" + inputs[i] + "'", 0), 0u) << progress[i];
        const std::string pdf = readFile(outputs[i]);
        if (haveTool("qpdf")) {
            EXPECT_EQ(runCommand("qpdf --check " + quote(outputs[i]) + " >/dev/null 2>&1").exitCode, 0);
        }
        // Every page draws the picture, under one name for the whole file,
        // with this object's opacity.
        std::set<std::string> names;
        int draws = 0;
        for (auto m = std::sregex_iterator(pdf.begin(), pdf.end(), stampDraw); m != std::sregex_iterator(); ++m) {
            names.insert((*m)[1]);
            ++draws;
        }
        EXPECT_EQ(draws, i + 1);
        EXPECT_EQ(names.size(), 1u);
        const std::string alpha = "0." + std::to_string(i + 1) + "0";  // opacity 10 * (i + 1)
        EXPECT_NE(pdf.find("/ca " + alpha), std::string::npos) << alpha;
    }
}
