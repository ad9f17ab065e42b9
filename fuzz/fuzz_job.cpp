// The whole stamping job on a fuzzed PDF with a fixed picture. A failed job
// must leave no output behind.
#include "component/PDFTessaroCom.h"
#include "fuzz/FuzzFile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

using namespace tessaro;

namespace {

// The smallest baseline JPEG frame the job needs: SOI, SOF0 of 1x1 with
// three components, EOI. Only its frame header is read.
const unsigned char kPicture[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x01, 0x00, 0x01, 0x03,
                                  0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xD9};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzFile input("job-input");
    static CFuzzFile picture("job-picture");
    static const std::string& picturePath = picture.write(kPicture, sizeof kPicture);
    static const std::string output = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir ? dir : "/tmp") + "/tessaro-fuzz-job-" + std::to_string(getpid()) + ".pdf";
    }();

    // One object for the run, as a client stamping file after file keeps
    // one: its pool's threads, started for the first inputs, serve the rest.
    static PDFTessaroCom com;
    com.put_posh(-1);
    com.put_fliph(data && size ? data[0] & 1 : 0);
    com.setProgressCallback(nullptr);  // no progress texts
    const std::string result = com.getPDFTessaroFile(input.write(data, size).c_str(), output.c_str(),
                                                     picturePath.c_str(), "");
    struct stat st {};
    const bool exists = stat(output.c_str(), &st) == 0;
    if (!result.empty() && exists) abort();  // a failure left its output behind
    std::remove(output.c_str());
    return 0;
}
