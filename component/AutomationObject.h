#pragma once

#include "component/PDFTessaroCom.h"
#include "component/StampSettings.h"
#include "platform/FileSystem.h"
#include "stamp/WorkerPool.h"

#include <memory>
#include <optional>
#include <string>

namespace tessaro {

class CStampJob;

// What PDFTessaroCom does, kept out of the installed header: the settings,
// the list and single-file runs, and the hand-over to the job.
class CAutomationObject {
public:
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

    void tellFile(const PDFTessaroCom::FileOutcome& outcome) const noexcept;
    // The threads that scan page contents, made at the first job and kept
    // for every job after it.
    CWorkerPool& workers();

    CStampSettings m_settings;
    std::string m_resultText;
    // The list file while a list call runs: no line's output may replace it.
    std::optional<platform::FileIdentity> m_listIdentity;
    // The list line whose job runs, for the file callback; 0 outside a list.
    int32_t m_listLine = 0;
    Progress m_progress = Progress::standardOutput;
    PDFTessaroCom::ProgressCallback m_progressCallback;
    PDFTessaroCom::FileCallback m_fileCallback;
    std::unique_ptr<CWorkerPool> m_workers;
};

// The object behind a PDFTessaroCom, for the library's own code and tests.
CAutomationObject& automationObjectOf(PDFTessaroCom& com) noexcept;
const CAutomationObject& automationObjectOf(const PDFTessaroCom& com) noexcept;

} // namespace tessaro
