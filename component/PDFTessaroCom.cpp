#include "component/PDFTessaroCom.h"

#include "component/StampList.h"
#include "reader/PdfException.h"
#include "stamp/StampJob.h"

#include <string_view>

namespace tessaro {

namespace {

constexpr std::string_view kListSuffix = ".txt";

bool isListPath(const std::string& path)
{
    return path.size() >= kListSuffix.size()
        && std::string_view(path).substr(path.size() - kListSuffix.size()) == kListSuffix;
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

    CStampList list;
    m_resultText = list.plan(inputPath, outputPath);
    if (!m_resultText.empty()) return true;
    // Every line runs, empty lines too. The answer names the last failure, so
    // an earlier line's failure is never reported as success.
    std::string lastFailure;
    m_listIdentity = list.listIdentity();
    for (const CStampList::Line& line : list.lines()) {
        if (!line.failure.empty()) {
            lastFailure = line.failure;
        } else if (!runSingle(line.input, line.output, imagePath, params)) {
            lastFailure = m_resultText;
        }
    }
    m_listIdentity.reset();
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
    if (m_listIdentity) job.otherInputs.push_back(*m_listIdentity);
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
