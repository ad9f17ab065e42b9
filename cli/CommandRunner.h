#pragma once

#include "cli/CommandLine.h"
#include "cli/ProgressBar.h"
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
    // The step of a long run on a terminal moves the bar, which from the
    // first step on stands in for the progress texts.
    void step(int32_t done, int32_t total);
    void writeHeld();
    void endProgressLine();
    void fileDone(const PDFTessaroCom::FileOutcome& outcome);
    // The line that ends a run which was not told to be quiet.
    void closingLine(const std::string& text);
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
    // The progress and standard error both reach a terminal: a bar may
    // stand in for the texts of a long run.
    bool m_onTerminal = false;
    bool m_barShown = false;                // the run is long: the bar stands in for the texts
    std::string m_held;                     // "Processing", until the page count says whether a bar follows
    CProgressBar m_bar{stderr};
    std::unique_ptr<platform::CTemporaryFile> m_inputSpool;
    std::unique_ptr<platform::CTemporaryFile> m_outputSpool;
    int m_files = 0;
    int m_failedFiles = 0;
    int32_t m_pageCount = 0;     // of the single file
    int32_t m_stampedPages = 0;
};

} // namespace tessaro
