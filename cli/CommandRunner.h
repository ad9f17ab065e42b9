#pragma once

#include "cli/CommandLine.h"
#include "component/PDFTessaroCom.h"
#include "platform/FileSystem.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace tessaro {

// Runs one parsed command through the automation object: pipes in and out,
// progress texts, warnings and failures on standard error, and the exit
// status.
class CCommandRunner {
public:
    // Exit statuses.
    static constexpr int kDone = 0;
    static constexpr int kFailed = 1;
    static constexpr int kBadUsage = 2;

    CCommandRunner(const CCommandLine& commandLine, PDFTessaroCom& component);
    int run();

private:
    void progress(std::string_view text);
    void endProgressLine();
    void fileDone(const PDFTessaroCom::FileOutcome& outcome);
    // A file's failure as the user reads it: which file, what happened and,
    // where the system says, why.
    std::string explain(const PDFTessaroCom::FileOutcome& outcome) const;
    void warn(const std::string& text);
    void fail(std::string_view message);
    // How a path reads in what the user sees: a spool stands for "-".
    std::string shown(std::string_view text) const;
    bool spoolStandardInput();
    // Puts the password file's first line as the password.
    bool readPasswordFile();
    bool copyToStandardOutput(const std::string& path);

    const CCommandLine& m_commandLine;
    PDFTessaroCom& m_component;
    std::FILE* m_progressStream = nullptr;  // null: quiet
    bool m_lineOpen = false;                // the last progress text did not end its line
    std::unique_ptr<platform::CTemporaryFile> m_inputSpool;
    std::unique_ptr<platform::CTemporaryFile> m_outputSpool;
    int m_files = 0;
    int m_failedFiles = 0;
    std::string m_lastFailure;  // the single file's failure, explained
};

} // namespace tessaro
