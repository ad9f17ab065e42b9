#include "component/AutomationObject.h"

#include "component/ListRunner.h"
#include "component/SecretText.h"
#include "component/StampList.h"
#include "component/UserMessages.h"
#include "picture/PictureCache.h"
#include "platform/Console.h"
#include "reader/PdfException.h"
#include "stamp/StampJob.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

namespace tessaro {

namespace {

constexpr std::string_view kListSuffix = ".txt";
// A job that ran out of memory where nothing said more of where.
constexpr const char* kMemoryRanOut = "\nMemory ran out while stamping the file\n";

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
    // The length is tested first because the subtraction is unsigned: "a.t" would give 3 - 4, a
    // huge offset, and substr would throw. Bytes are compared, so "jobs.TXT" is not taken for a
    // list.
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
    m_lastWarnings.clear();
    m_lastError.clear();
    // Each job's failures are its answer; memory can also run out around
    // them (reading a long list, say), which is answered the same way.
    try {
        const std::string input = inputPath ? inputPath : "";
        const std::string output = outputPath ? outputPath : "";
        if (runList(input, output, imagePath, params)) return m_resultText;
        if (runSingle(input, output, imagePath, params)) return {};
    } catch (const std::bad_alloc&) {
        m_resultText = kMemoryRanOut;
    }
    return m_resultText;
}

CWorkerPool& CAutomationObject::workers()
{
    if (!m_workers) m_workers = std::make_unique<CWorkerPool>();
    return *m_workers;
}

void CAutomationObject::setProgressCallback(PDFTessaroCom::ProgressCallback callback)
{
    // Tested before the move below, which may leave callback empty.
    m_progress = callback ? Progress::callback : Progress::nowhere;
    m_progressCallback = std::move(callback);
}

void CAutomationObject::setProgressToStandardOutput()
{
    m_progress = Progress::standardOutput;
    m_progressCallback = nullptr;
}

std::string CAutomationObject::lastWarnings() const
{
    std::string text;
    for (const std::string& warning : m_lastWarnings) text += (text.empty() ? "" : "\n") + warning;
    return text;
}

void CAutomationObject::fileDone(PDFTessaroCom::FileOutcome outcome, const JobResult& result, bool listLine,
                                 const char* imagePath)
{
    m_lastWarnings.insert(m_lastWarnings.end(), result.warnings.begin(), result.warnings.end());
    std::string message;
    if (!outcome.result.empty()) m_lastError = message = CUserMessages::explain(outcome, listLine, imagePath);
    outcome.message = message;
    tellFile(outcome);
}

void CAutomationObject::tellStep(int32_t done, int32_t total) const noexcept
{
    if (!m_stepCallback) return;
    try {
        m_stepCallback(done, total);
    } catch (...) {
    }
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
                                const char* imagePath, const char* /*params: accepted, never read*/)
{
    if (!isListPath(inputPath)) return false;

    CStampList list;
    m_resultText = list.plan(inputPath, outputPath);
    if (!m_resultText.empty()) {
        m_lastError = CUserMessages::listFailure(m_resultText, inputPath);
        return true;
    }
    // The lines read the settings as the call found them, whichever thread
    // runs them: a put from a callback, on this thread, must not race them.
    CStampSettings settings = m_settings;
    const CSecretWiper forget(settings.password);
    const std::vector<CStampList::Line>& lines = list.lines();
    const std::vector<platform::FileIdentity> keep{list.listIdentity()};
    std::vector<JobResult> results(lines.size());
    const auto total = static_cast<int32_t>(std::min<size_t>(lines.size(), INT32_MAX));
    // Every line that names a file runs. The answer names the last failure, so
    // an earlier line's failure is never reported as success.
    std::string lastFailure;
    const ProgressSink sink = progressSink();
    // Made here, before any line's thread starts: every line's job shares it.
    CWorkerPool& pool = workers();
    // The picture, decoded by the first line that draws it, for them all.
    CPictureCache pictures;
    const CListRunner runner(
        [&](size_t i, const ProgressSink& lineSink) {
            const CStampList::Line& line = lines[i];
            JobResult& result = results[i];
            if (!line.failure.empty()) {
                result.result = line.failure;
                result.failure = PDFTessaroCom::Failure::list;
            } else if (std::string failure = CStampList::makeFolders(line); !failure.empty()) {
                result.result = std::move(failure);
                result.failure = PDFTessaroCom::Failure::output;
            } else {
                result = runJob(settings, keep, line.input, line.output, imagePath, lineSink, pool, {}, &pictures);
            }
        },
        sink ? CListRunner::Hear([&sink](size_t, std::string_view text) { sink(text); }) : CListRunner::Hear(),
        [&](size_t i) {
            const CStampList::Line& line = lines[i];
            const JobResult& result = results[i];
            if (!result.result.empty()) lastFailure = result.result;
            fileDone({line.input, line.output, result.result, result.pageCount, result.stampedPages, result.failure,
                      line.number, {}},
                     result, true, imagePath);
            tellStep(static_cast<int32_t>(i + 1), total);
        });
    const bool inOrder = list.runsInOrder(imagePath ? std::optional<std::string>(imagePath) : std::nullopt);
    tellStep(0, total);
    runner.run(lines.size(), inOrder ? 1 : static_cast<size_t>(std::max(settings.jobs, 1)));
    m_resultText = lastFailure;
    return true;
}

bool CAutomationObject::runSingle(const std::string& inputPath, const std::string& outputPath,
                                  const char* imagePath, const char* /*params: accepted, never read*/)
{
    PageSteps steps;
    if (m_stepCallback) steps = [this](int32_t done, int32_t total) { tellStep(done, total); };
    const JobResult result =
        runJob(m_settings, {}, inputPath, outputPath, imagePath, progressSink(), workers(), steps);
    m_resultText = result.result;
    fileDone({inputPath, outputPath, result.result, result.pageCount, result.stampedPages, result.failure, 0, {}},
             result, false, imagePath);
    return m_resultText.empty();
}

CAutomationObject::JobResult CAutomationObject::runJob(const CStampSettings& settings,
                                                       const std::vector<platform::FileIdentity>& keep,
                                                       const std::string& inputPath, const std::string& outputPath,
                                                       const char* imagePath, const ProgressSink& sink,
                                                       CWorkerPool& workers, const PageSteps& pageSteps,
                                                       CPictureCache* pictures)
{
    JobResult result;
    bool lineOpen = false;
    // Every text passes here, so that the warnings are kept whatever quiet says.
    const ProgressSink said = [&](std::string_view text) {
        if (CUserMessages::isWarning(text)) result.warnings.emplace_back(CUserMessages::withoutBlankLines(text));
        if (!text.empty()) lineOpen = text.back() != '\n';
        if (sink) sink(text);
    };
    try {
        CStampJob job;
        const CSecretWiper forget(job.options.password);
        fillJob(job, settings, inputPath, outputPath, imagePath);
        job.otherInputs = keep;
        job.workers = &workers;
        job.pictures = pictures;
        job.progressSink = said;
        job.pageSteps = pageSteps;
        job.run();
        result.pageCount = job.result().pageCount;
        result.stampedPages = job.result().stampedPages;
    } catch (const CPdfException& e) {
        result.result = e.message();
        result.failure = failureOf(e.kind());
    } catch (const std::bad_alloc&) {
        result.result = kMemoryRanOut;
        result.failure = PDFTessaroCom::Failure::internal;
    } catch (...) {
        result.result = "Unexpected exception";
        result.failure = PDFTessaroCom::Failure::internal;
    }
    endJob(result, inputPath, lineOpen, said);
    return result;
}

void CAutomationObject::endJob(JobResult& result, const std::string& inputPath, bool lineOpen, const ProgressSink& sink)
{
    auto say = [&](const std::string& text) {
        try {
            sink(text);
        } catch (...) {
            // The job is over and its output written: a listener gone now
            // changes neither.
        }
    };
    if (lineOpen) say("\n");
    // What committing the output left on this thread, where the job ran.
    for (const std::string& warning : platform::takeFileWarnings()) say(warning + "\n");
    if (result.result.empty() && result.stampedPages == 0) {
        say(CUserMessages::noPageStamped(inputPath, result.pageCount) + "\n");
    }
}

void CAutomationObject::copySettingsTo(CStampJob& job, const std::string& inputPath,
                                       const std::string& outputPath, const char* imagePath) const
{
    fillJob(job, m_settings, inputPath, outputPath, imagePath);
    if (ProgressSink sink = progressSink()) job.progressSink = std::move(sink);
}

// The job's progress sink stays a silent one unless texts go somewhere: a
// job without a sink would write them to standard output.
void CAutomationObject::fillJob(CStampJob& job, const CStampSettings& settings, const std::string& inputPath,
                                const std::string& outputPath, const char* imagePath)
{
    job.inputPath = inputPath;
    job.outputPath = outputPath;
    if (imagePath) job.imagePath = std::string(imagePath);
    job.options = settings;
    job.progressSink = [](std::string_view) {};
}

CAutomationObject::ProgressSink CAutomationObject::progressSink() const
{
    if (m_settings.quiet) return {};
    switch (m_progress) {
    case Progress::standardOutput:
        // Flushed as written: a script host writes its own lines straight to
        // the console, and ours must keep their place among them.
        return [](std::string_view text) { platform::writeText(stdout, text); };
    case Progress::callback:
        return m_progressCallback;
    case Progress::nowhere:
        break;
    }
    return {};
}

} // namespace tessaro
