#include "component/AutomationObject.h"

#include "component/SecretText.h"
#include "component/StampList.h"
#include "reader/PdfException.h"
#include "stamp/StampJob.h"

#include <cstdio>
#include <string_view>
#include <utility>

namespace tessaro {

namespace {

constexpr std::string_view kListSuffix = ".txt";

PDFTessaroCom::Failure failureOf(CPdfException::Kind kind)
{
    using Kind = CPdfException::Kind;
    using Failure = PDFTessaroCom::Failure;
    switch (kind) {
    case Kind::unreadable: return Failure::unreadable;
    case Kind::notPdf: return Failure::notPdf;
    case Kind::damaged: return Failure::damaged;
    case Kind::password: return Failure::password;
    case Kind::unsupported: return Failure::unsupported;
    case Kind::output: return Failure::output;
    case Kind::internal: break;
    }
    return Failure::internal;
}

bool isListPath(const std::string& path)
{
    return path.size() >= kListSuffix.size()
        && std::string_view(path).substr(path.size() - kListSuffix.size()) == kListSuffix;
}

} // namespace

void CAutomationObject::setPassword(const char* value)
{
    wipeSecret(m_settings.password);
    if (value) m_settings.password = value;
}

std::string CAutomationObject::getPDFTessaroFile(const char* inputPath, const char* outputPath,
                                                 const char* imagePath, const char* params)
{
    // The password serves this call only, every line of a list included.
    const CSecretWiper forget(m_settings.password);
    m_resultText.clear();
    const std::string input = inputPath ? inputPath : "";
    const std::string output = outputPath ? outputPath : "";
    if (runList(input, output, imagePath, params)) return m_resultText;
    if (runSingle(input, output, imagePath, params)) return {};
    return m_resultText;
}

CWorkerPool& CAutomationObject::workers()
{
    if (!m_workers) m_workers = std::make_unique<CWorkerPool>();
    return *m_workers;
}

void CAutomationObject::setProgressCallback(PDFTessaroCom::ProgressCallback callback)
{
    m_progress = callback ? Progress::callback : Progress::nowhere;
    m_progressCallback = std::move(callback);
}

void CAutomationObject::setProgressToStandardOutput()
{
    m_progress = Progress::standardOutput;
    m_progressCallback = nullptr;
}

void CAutomationObject::tellFile(const PDFTessaroCom::FileOutcome& outcome) const noexcept
{
    if (!m_fileCallback) return;
    // The call's answer is all a caller is promised; a listener's failure
    // must not turn into one.
    try {
        m_fileCallback(outcome);
    } catch (...) {
    }
}

bool CAutomationObject::runList(const std::string& inputPath, const std::string& outputPath,
                                const char* imagePath, const char* params)
{
    if (!isListPath(inputPath)) return false;

    CStampList list;
    m_resultText = list.plan(inputPath, outputPath);
    if (!m_resultText.empty()) return true;
    // Every line that names a file runs. The answer names the last failure, so
    // an earlier line's failure is never reported as success.
    std::string lastFailure;
    m_listIdentity = list.listIdentity();
    for (const CStampList::Line& line : list.lines()) {
        m_listLine = line.number;
        std::string failure = line.failure.empty() ? CStampList::makeFolders(line) : line.failure;
        if (!failure.empty()) {
            lastFailure = failure;
            const auto kind = line.failure.empty() ? PDFTessaroCom::Failure::output : PDFTessaroCom::Failure::list;
            tellFile({line.input, line.output, failure, 0, 0, kind, line.number});
        } else if (!runSingle(line.input, line.output, imagePath, params)) {
            lastFailure = m_resultText;
        }
    }
    m_listLine = 0;
    m_listIdentity.reset();
    m_resultText = lastFailure;
    return true;
}

bool CAutomationObject::runSingle(const std::string& inputPath, const std::string& outputPath,
                                  const char* imagePath, const char* /*params: accepted, never read*/)
{
    m_resultText.clear();
    PDFTessaroCom::FileOutcome outcome{inputPath, outputPath, {}};
    outcome.line = m_listLine;
    try {
        CStampJob job;
        const CSecretWiper forget(job.password);
        copySettingsTo(job, inputPath, outputPath, imagePath);
        job.workers = &workers();
        job.run();
        outcome.pageCount = job.pageCount;
        outcome.stampedPages = job.stampedPages;
    } catch (const CPdfException& e) {
        m_resultText = e.message();
        outcome.failure = failureOf(e.kind());
    } catch (...) {
        m_resultText = "Unexpected exception";
        outcome.failure = PDFTessaroCom::Failure::internal;
    }
    outcome.result = m_resultText;
    tellFile(outcome);
    return m_resultText.empty();
}

void CAutomationObject::copySettingsTo(CStampJob& job, const std::string& inputPath,
                                       const std::string& outputPath, const char* imagePath) const
{
    job.inputPath = inputPath;
    job.outputPath = outputPath;
    if (m_listIdentity) job.otherInputs.push_back(*m_listIdentity);
    if (imagePath) job.imagePath = std::string(imagePath);
    static_cast<StampOptions&>(job) = m_settings;
    if (m_settings.quiet) {
        job.progressSink = [](std::string_view) {};
        return;
    }
    switch (m_progress) {
    case Progress::standardOutput:
        // Flushed as written: a script host writes its own lines straight to
        // the console, and ours must keep their place among them.
        job.progressSink = [](std::string_view text) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        };
        break;
    case Progress::callback:
        job.progressSink = m_progressCallback;
        break;
    case Progress::nowhere:
        job.progressSink = [](std::string_view) {};
        break;
    }
}

} // namespace tessaro
