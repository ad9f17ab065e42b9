#pragma once

// Shared by the stamping engine's tests: runs a job on a fixture and reads
// the output back through its own cross-reference table.

#include "reader/PdfException.h"
#include "stamp/StampJob.h"
#include "tests/support/PdfBuilder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tessaro::test {

// A small red picture; its colour is what the renders look for.
inline const std::string& redJpeg()
{
    static const std::string jpeg = makeJpeg(16, 8, 3, {255, 0, 0});
    return jpeg;
}

// The output PDF as its own cross-reference table and trailer describe it.
struct OutputPdf {
    struct XrefLine {
        int64_t offset = 0;
        int generation = 0;
        bool inUse = false;
    };

    std::string bytes;
    int64_t xrefAt = -1;          // where "xref" begins, as startxref states
    std::vector<XrefLine> xref;   // one line per object number
    std::vector<std::string> rawLines;
    std::string trailer;          // from "trailer" to the end of the file

    // Reads what the writer wrote; records a test failure for anything else.
    static OutputPdf parse(std::string bytes)
    {
        OutputPdf pdf;
        pdf.bytes = std::move(bytes);
        const std::string& b = pdf.bytes;
        const size_t startxref = b.rfind("startxref\n");
        if (startxref == std::string::npos) {
            ADD_FAILURE() << "no startxref";
            return pdf;
        }
        pdf.xrefAt = std::stoll(b.substr(startxref + 10));
        const auto at = static_cast<size_t>(pdf.xrefAt);
        if (b.compare(at, 7, "xref\n0 ") != 0) {
            ADD_FAILURE() << "startxref does not point at \"xref\\n0 \"";
            return pdf;
        }
        const size_t cr = b.find('\r', at);
        const size_t count = std::stoul(b.substr(at + 7, cr - at - 7));
        size_t line = cr + 1;
        for (size_t n = 0; n < count; ++n, line += 20) {
            const std::string text = b.substr(line, 20);
            pdf.rawLines.push_back(text);
            if (text.size() != 20 || text[10] != ' ' || text[16] != ' ' || text[18] != ' ' || text[19] != '\r') {
                ADD_FAILURE() << "malformed cross-reference line " << n << ": '" << text << "'";
                return pdf;
            }
            pdf.xref.push_back({std::stoll(text.substr(0, 10)), std::stoi(text.substr(11, 5)), text[17] == 'n'});
        }
        pdf.trailer = b.substr(line);
        return pdf;
    }

    bool inUse(int n) const { return n >= 0 && static_cast<size_t>(n) < xref.size() && xref[static_cast<size_t>(n)].inUse; }

    // The text of object n where the table puts it: through "endobj" and the
    // byte after it (for a stream, the "endobj" after its "endstream").
    std::string object(int n) const
    {
        if (!inUse(n)) return {};
        const auto start = static_cast<size_t>(xref[static_cast<size_t>(n)].offset);
        size_t end = bytes.find("endobj", start);
        const size_t streamAt = bytes.find("stream", start);
        if (streamAt < end) end = bytes.find("endobj", bytes.find("endstream", streamAt));
        if (end == std::string::npos) return bytes.substr(start);
        return bytes.substr(start, end + 7 - start);
    }

    // How many times the header "n g obj" is written.
    int copiesOf(int n, int generation = 0) const
    {
        const std::string header = std::to_string(n) + " " + std::to_string(generation) + " obj";
        int copies = 0;
        for (size_t at = bytes.find(header); at != std::string::npos; at = bytes.find(header, at + 1)) {
            if (at == 0 || bytes[at - 1] == '\n' || bytes[at - 1] == '\r') ++copies;
        }
        return copies;
    }
};

// One job on one fixture in its own folder.
struct StampRun {
    TempDir dir;
    std::string inputPath;
    std::string imagePath;
    std::string outputPath;
    std::string error;  // the exception's message; empty on success
    CPdfException::Kind errorKind = CPdfException::Kind::internal;  // the exception's kind, when it failed
    bool outputExists = false;
    OutputPdf out;
    std::string gsName;
    std::string imName;
    int32_t extGStateNum = 0;
    int32_t imageNum = 0;
    int64_t objectStreamDecodes = 0;
    std::vector<std::string> warnings;  // the job's

    // The numbers of the k-th stamped page's opening and stamp streams.
    int32_t opening(int k = 0) const { return imageNum + 1 + 2 * k; }
    int32_t stampStream(int k = 0) const { return imageNum + 2 + 2 * k; }

    // Replaces {IM} {GS} {I} {G} by this run's names and numbers, {Q} {S}
    // by the streams of the first stamped page and {Q2} {S2} by the second's.
    std::string fill(std::string text) const
    {
        const std::map<std::string, std::string> values = {
            {"{IM}", imName}, {"{GS}", gsName}, {"{I}", std::to_string(imageNum)},
            {"{G}", std::to_string(extGStateNum)}, {"{Q}", std::to_string(opening())},
            {"{S}", std::to_string(stampStream())}, {"{Q2}", std::to_string(opening(1))},
            {"{S2}", std::to_string(stampStream(1))}};
        for (const auto& [key, value] : values) {
            for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
                text.replace(at, key.size(), value);
            }
        }
        return text;
    }
};

using Configure = std::function<void(CStampJob&)>;

// Whether every output is also put through `qpdf --check`.
enum class Validate { withQpdf, no };

inline void expectQpdfClean(const std::string& path)
{
    if (!haveTool("qpdf")) return;  // the end-to-end tests skip, saying so
    const CommandResult check = runCommand("qpdf --check " + quote(path));
    EXPECT_EQ(check.exitCode, 0) << check.output;
}

// Stamps bytes with the picture; the job's settings come from configure.
inline std::unique_ptr<StampRun> runStamp(const std::string& pdf, const Configure& configure = {},
                                          const std::string& jpeg = redJpeg(), Validate validate = Validate::withQpdf)
{
    auto run = std::make_unique<StampRun>();
    run->inputPath = run->dir.write("in.pdf", pdf);
    run->imagePath = run->dir.write("logo.jpg", jpeg);
    run->outputPath = run->dir.file("out.pdf");
    CStampJob job;
    job.inputPath = run->inputPath;
    job.outputPath = run->outputPath;
    job.imagePath = run->imagePath;
    if (configure) configure(job);
    try {
        job.run();
    } catch (const CPdfException& e) {
        run->error = e.message();
        run->errorKind = e.kind();
    }
    run->outputExists = fileExists(job.outputPath);
    if (run->error.empty() && run->outputExists) {
        run->out = OutputPdf::parse(readFile(job.outputPath));
        if (validate == Validate::withQpdf) expectQpdfClean(job.outputPath);
    }
    run->gsName = job.result().gsName;
    run->imName = job.result().imName;
    run->extGStateNum = job.result().extGStateNum;
    run->imageNum = job.result().imageNum;
    run->objectStreamDecodes = job.tuning.objectStreamDecodes;
    run->warnings = job.result().warnings;
    return run;
}

inline std::unique_ptr<StampRun> runStamp(const PdfBuilder& pdf, const Configure& configure = {},
                                          const std::string& jpeg = redJpeg(), Validate validate = Validate::withQpdf)
{
    return runStamp(pdf.bytes(), configure, jpeg, validate);
}

// Catalog 1, root node 2 with the given entries, pages from 3 on, then
// whatever more adds; finished with a classic table.
inline PdfBuilder pagesFixture(const std::vector<std::string>& pages, const std::string& rootEntries = "",
                               const std::function<void(PdfBuilder&)>& more = {})
{
    PdfBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(3 + i) + " 0 R ";
    pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size())
                      + " /MediaBox [0 0 612 792]" + (rootEntries.empty() ? "" : " " + rootEntries) + " >>");
    for (size_t i = 0; i < pages.size(); ++i) pdf.object(static_cast<int>(3 + i), pages[i]);
    if (more) more(pdf);
    pdf.xrefTable("/Root 1 0 R");
    return pdf;
}

} // namespace tessaro::test
