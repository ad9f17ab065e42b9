// The append-only writer: the stamping job asked for an incremental output
// (signed inputs take it unasked) on a fuzzed PDF, with a fixed picture.
// An output appended to the input must begin with the input's bytes, as
// they were, and be read by this reader as it read the input: its sections
// usable without a rebuild, opened with the same (empty) password, its page
// tree holding the pages the job found. A failed job leaves no output.
#include "fuzz/FuzzFile.h"
#include "reader/PdfDocument.h"
#include "reader/PdfException.h"
#include "stamp/PageTree.h"
#include "stamp/StampJob.h"
#include "stamp/WorkerPool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaro;

namespace {

// The smallest baseline JPEG frame the job needs: SOI, SOF0 of 1x1 with
// three components, EOI. Only its frame header is read.
const unsigned char kPicture[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x01, 0x00, 0x01, 0x03,
                                  0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xD9};

void check(bool holds)
{
    if (!holds) abort();
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The appended output as this reader sees it.
void checkAppended(const std::string& output, const uint8_t* data, size_t size, int32_t pageCount)
{
    const std::string bytes = readFile(output);
    check(bytes.size() > size && std::memcmp(bytes.data(), data, size) == 0);
    CPdfDocument document;
    try {
        document.open(output);
    } catch (const CPdfException&) {
        abort();  // the input opened; its update must too
    }
    CPdfXref& xref = document.xref();
    check(!xref.rebuilt());
    CPageTree pages(xref);
    pages.load(xref.rootNum, xref.rootGen);
    check(pages.filledPages == pageCount);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzFile input("append-input");
    static CFuzzFile picture("append-picture");
    static const std::string& picturePath = picture.write(kPicture, sizeof kPicture);
    static const std::string output = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir ? dir : "/tmp") + "/tessaro-fuzz-append-" + std::to_string(getpid()) + ".pdf";
    }();
    // One pool for the run, as the automation object keeps one for its calls.
    static CWorkerPool workers;

    CStampJob job;
    job.inputPath = input.write(data, size);
    job.outputPath = output;
    job.imagePath = picturePath;
    job.options.incremental = true;
    job.options.fliph = size > 0 && (data[0] & 1);
    job.options.under = size > 0 && (data[0] & 2);
    job.workers = &workers;
    job.progressSink = [](std::string_view) {};
    bool failed = false;
    try {
        job.run();
    } catch (const CPdfException&) {
        failed = true;
    }
    struct stat st {};
    const bool exists = stat(output.c_str(), &st) == 0;
    check(!(failed && exists));  // a failure left its output behind
    if (!failed && job.result().appended) {
        try {
            checkAppended(output, data, size, job.result().pageCount);
        } catch (const CPdfException&) {
            abort();  // the output's page tree cannot be read where the input's could
        }
    }
    std::remove(output.c_str());
    return 0;
}
