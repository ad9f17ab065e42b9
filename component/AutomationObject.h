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

private:
    enum class Progress { standardOutput, callback, nowhere };

    // What one file's job came to.
    struct JobResult {
        std::string result;  // empty on success, else its message
        PDFTessaroCom::Failure failure = PDFTessaroCom::Failure::none;
        int32_t pageCount = 0;
        int32_t stampedPages = 0;
        // What committing its output left on the thread it ran on
        // (platform::takeFileWarnings), for the thread that hears it.
        std::vector<std::string> fileWarnings;
    };

    // One job with these settings, its texts through sink (empty: nowhere).
    // It reads nothing but its arguments, so it may run on any thread.
    // keep: files besides its input and picture that its output must not be;
    // workers: the pool that scans its pages, which jobs on several threads share;
    // pictures: the decoded pictures a list's jobs share (none: the job decodes its own).
    static JobResult runJob(const CStampSettings& settings, const std::vector<platform::FileIdentity>& keep,
                            const std::string& inputPath, const std::string& outputPath, const char* imagePath,
                            const ProgressSink& sink, CWorkerPool& workers, CPictureCache* pictures = nullptr);
    static void fillJob(CStampJob& job, const CStampSettings& settings, const std::string& inputPath,
                        const std::string& outputPath, const char* imagePath);
    // Where the progress texts go now; empty when nowhere.
    ProgressSink progressSink() const;
    void tellFile(const PDFTessaroCom::FileOutcome& outcome) const noexcept;
    // The threads that scan page contents, made at the first job and kept
    // for every job after it.
    CWorkerPool& workers();

    CStampSettings m_settings;
    std::string m_resultText;
    Progress m_progress = Progress::standardOutput;
    PDFTessaroCom::ProgressCallback m_progressCallback;
    PDFTessaroCom::FileCallback m_fileCallback;
    std::unique_ptr<CWorkerPool> m_workers;
};

// The object behind a PDFTessaroCom, for the library's own code and tests.
CAutomationObject& automationObjectOf(PDFTessaroCom& com) noexcept;
const CAutomationObject& automationObjectOf(const PDFTessaroCom& com) noexcept;

} // namespace tessaro
