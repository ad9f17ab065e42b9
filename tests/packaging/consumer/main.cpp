// A program of someone else's, built against an installed PDFTessaro: it
// includes the public header alone and stamps one file.
//   consumer INPUT.pdf IMAGE.jpg OUTPUT.pdf
#include <PDFTessaro/PDFTessaroCom.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) return 2;
    tessaro::PDFTessaroCom com;
    com.put_posh(-1);
    com.put_align("center");
    std::string progress;
    com.setProgressCallback([&progress](std::string_view text) { progress += text; });
    int files = 0;
    com.setFileCallback([&files](const tessaro::PDFTessaroCom::FileOutcome& outcome) {
        if (outcome.result.empty() && outcome.stampedPages > 0) ++files;
    });
    const std::string result = com.getPDFTessaroFile(argv[1], argv[3], argv[2], "");
    if (!result.empty()) {
        std::fprintf(stderr, "consumer: %s\n", result.c_str());
        return 1;
    }
    if (files != 1 || progress.rfind("Input file: '", 0) != 0) {
        std::fprintf(stderr, "consumer: callbacks heard %d files and '%s'\n", files, progress.c_str());
        return 1;
    }
    return 0;
}
