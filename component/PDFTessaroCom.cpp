#include "component/PDFTessaroCom.h"

#include "reader/PdfException.h"
#include "stamp/StampJob.h"

#include <fstream>
#include <string_view>

namespace tessaro {

namespace {

constexpr std::string_view kListSuffix = ".txt";

bool isListPath(const std::string& path)
{
    return path.size() >= kListSuffix.size()
        && std::string_view(path).substr(path.size() - kListSuffix.size()) == kListSuffix;
}

// A list line is a path: it ends at its first line break, and a NUL cannot be
// part of a file name.
std::string cutLine(const std::string& line)
{
    return line.substr(0, line.find_first_of(std::string_view("\r\n\0", 3)));
}

// The output argument of a list call: its second character picks a folder
// ('f', one output per line in that folder) or one file ('o') for every line.
std::string listOutputPath(const std::string& outputPath, const std::string& line)
{
    if (outputPath.size() < 2) return {};
    const std::string rest = outputPath.substr(2);
    switch (outputPath[1]) {
    case 'f': return rest + "/" + line;
    case 'o': return rest;
    default: return {};
    }
}

} // namespace

std::string PDFTessaroCom::getPDFTessaroFile(const char* inputPath, const char* outputPath,
                                             const char* imagePath, const char* params)
{
    m_resultText.clear();
    const std::string input = inputPath ? inputPath : "";
    const std::string output = outputPath ? outputPath : "";
    if (runList(input, output, imagePath, params)) return m_resultText;
    if (runSingle(input, output, imagePath, params)) return {};
    return m_resultText;
}

bool PDFTessaroCom::runList(const std::string& inputPath, const std::string& outputPath,
                            const char* imagePath, const char* params)
{
    if (!isListPath(inputPath)) return false;

    std::ifstream list(inputPath, std::ios::binary);
    if (!list) {
        m_resultText = "Unable to open file list: '" + inputPath + "'\r\n";
        return true;
    }
    // Every line runs, empty lines too. The answer names the last failure, so
    // an earlier line's failure is never reported as success.
    std::string lastFailure;
    std::string line;
    while (std::getline(list, line)) {
        const std::string path = cutLine(line);
        if (!runSingle(path, listOutputPath(outputPath, path), imagePath, params)) {
            lastFailure = m_resultText;
        }
    }
    m_resultText = lastFailure;
    return true;
}

bool PDFTessaroCom::runSingle(const std::string& inputPath, const std::string& outputPath,
                              const char* imagePath, const char* /*params: accepted, never read*/)
{
    m_resultText.clear();
    try {
        CStampJob job;
        copySettingsTo(job, inputPath, outputPath, imagePath);
        job.run();
        return true;
    } catch (const CPdfException& e) {
        m_resultText = e.message();
    } catch (...) {
        m_resultText = "Unexpected exception";
    }
    return false;
}

void PDFTessaroCom::copySettingsTo(CStampJob& job, const std::string& inputPath,
                                   const std::string& outputPath, const char* imagePath) const
{
    job.inputPath = inputPath;
    job.outputPath = outputPath;
    if (imagePath) job.imagePath = std::string(imagePath);
    job.startPage = m_settings.startPage;
    job.endPage = m_settings.endPage;
    job.nth = m_settings.nth;
    job.noforce = m_settings.noforce;
    job.posh = m_settings.posh;
    job.posv = m_settings.posv;
    job.flipv = m_settings.flipv;
    job.fliph = m_settings.fliph;
    job.align = m_settings.align;
    job.send = m_settings.send;
    job.eend = m_settings.eend;
    job.useend = m_settings.useend;
    job.opacity = m_settings.opacity;
    job.width = m_settings.width;
    job.height = m_settings.height;
}

} // namespace tessaro
