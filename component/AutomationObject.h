#pragma once

#include "component/PDFTessaroCom.h"
#include "component/StampSettings.h"
#include "platform/FileSystem.h"
#include "stamp/WorkerPool.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

class CPictureCache;
class CStampJob;

// What PDFTessaroCom does, kept out of the installed header: the settings,
// the list and single-file runs, and the hand-over to the job.
class CAutomationObject {
public:
    using ProgressSink = std::function<void(std::string_view text)>;

    std::string getPDFTessaroFile(const char* inputPath, const char* outputPath,
                                  const char* imagePath, const char* params);

    CStampSettings& settings() noexcept { return m_settings; }
    const CStampSettings& settings() const noexcept { return m_settings; }
    // Overwrites the password held before storing the new one (null: none),
    // so that no copy of an old secret is left behind in freed memory.
    void setPassword(const char* value);

    void setProgressCallback(PDFTessaroCom::ProgressCallback callback);
    void setProgressToStandardOutput();
    void setFileCallback(PDFTessaroCom::FileCallback callback) { m_fileCallback = std::move(callback); }
    void setStepCallback(PDFTessaroCom::StepCallback callback) { m_stepCallback = std::move(callback); }

    // Handles the call when inputPath names a ".txt" list; false otherwise.
    // Up to `jobs` lines run at once (one after another when a line's job
    // could change what another's meets), heard as one after another.
    bool runList(const std::string& inputPath, const std::string& outputPath,
                 const char* imagePath, const char* params);
    // Runs one job; on failure its message is left in the result text.
    bool runSingle(const std::string& inputPath, const std::string& outputPath,
                   const char* imagePath, const char* params);
    void copySettingsTo(CStampJob& job, const std::string& inputPath,
                        const std::string& outputPath, const char* imagePath) const;

    const std::string& resultText() const noexcept { return m_resultText; }
    // The last call's warnings, one a line, and its failure as a person is
    // told it (CUserMessages).
    std::string lastWarnings() const;
    const std::string& lastError() const noexcept { return m_lastError; }

private:
    enum class Progress { standardOutput, callback, nowhere };

    // What one file's job came to.
    struct JobResult {
        std::string result;  // empty on success, else its message
        PDFTessaroCom::Failure failure = PDFTessaroCom::Failure::none;
        int32_t pageCount = 0;
        int32_t stampedPages = 0;
        // Every warning its texts said, its output's commit's among them,
        // each without its line breaks.
        std::vector<std::string> warnings;
    };
    using PageSteps = std::function<void(int32_t done, int32_t total)>;

    // One job with these settings, its texts through sink (empty: nowhere),
    // ended with a line end when the last did not end its line, then the
    // warnings of its output's commit and of a page selection that stamped
    // nothing. It reads nothing but its arguments, so it may run on any
    // thread. keep: files besides its input and picture that its output must
    // not be; workers: the pool that scans its pages, which jobs on several
    // threads share; pageSteps: hears its pages (empty: nothing does);
    // pictures: the decoded pictures a list's jobs share (none: the job decodes its own).
    static JobResult runJob(const CStampSettings& settings, const std::vector<platform::FileIdentity>& keep,
                            const std::string& inputPath, const std::string& outputPath, const char* imagePath,
                            const ProgressSink& sink, CWorkerPool& workers, const PageSteps& pageSteps = {},
                            CPictureCache* pictures = nullptr);
    // The texts a job says once it has ended, each said and kept as its
    // warning; a sink that refuses them now changes nothing.
    static void endJob(JobResult& result, const std::string& inputPath, bool lineOpen, const ProgressSink& sink);
    static void fillJob(CStampJob& job, const CStampSettings& settings, const std::string& inputPath,
                        const std::string& outputPath, const char* imagePath);
    // Where the progress texts go now; empty when nowhere.
    ProgressSink progressSink() const;
    // Keeps what one file came to for lastWarnings and lastError, and tells
    // the file callback.
    void fileDone(PDFTessaroCom::FileOutcome outcome, const JobResult& result, bool listLine, const char* imagePath);
    void tellFile(const PDFTessaroCom::FileOutcome& outcome) const noexcept;
    void tellStep(int32_t done, int32_t total) const noexcept;
    // The threads that scan page contents, made at the first job and kept
    // for every job after it.
    CWorkerPool& workers();

    CStampSettings m_settings;
    std::string m_resultText;
    Progress m_progress = Progress::standardOutput;
    PDFTessaroCom::ProgressCallback m_progressCallback;
    PDFTessaroCom::FileCallback m_fileCallback;
    PDFTessaroCom::StepCallback m_stepCallback;
    std::vector<std::string> m_lastWarnings;
    std::string m_lastError;
    std::unique_ptr<CWorkerPool> m_workers;
};

// The object behind a PDFTessaroCom, for the library's own code and tests.
CAutomationObject& automationObjectOf(PDFTessaroCom& com) noexcept;
const CAutomationObject& automationObjectOf(const PDFTessaroCom& com) noexcept;

} // namespace tessaro
