#include "cli/CommandRunner.h"

#include "component/SecretText.h"
#include "component/UserMessages.h"
#include "platform/Console.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tessaro {

namespace {

constexpr size_t kCopyChunk = 1 << 20;  // standard input and output are copied in pieces of this size
// A password file's first line is read up to this many bytes: far past any
// password, and a wrong file (a PDF, say) is not read whole.
constexpr size_t kMaxPasswordBytes = 4096;
constexpr const char* kProgram = "pdftessaro: ";
constexpr std::string_view kProcessing = "Processing";  // the job's text before its dots

std::string_view withoutBlankLines(std::string_view message)
{
    return CUserMessages::withoutBlankLines(message);
}

std::string counted(int32_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to)
{
    if (from.empty()) return text;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

} // namespace

CCommandRunner::CCommandRunner(const CCommandLine& commandLine, PDFTessaroCom& component)
    : m_commandLine(commandLine)
    , m_component(component)
{
    // Standard output may carry the PDF itself; the progress then goes aside.
    if (!commandLine.quiet()) m_progressStream = commandLine.output() == CCommandLine::kStandardStream ? stderr : stdout;
    m_onTerminal = m_progressStream && platform::isTerminal(platform::StandardStream::error)
                && (m_progressStream == stderr || platform::isTerminal(platform::StandardStream::output));
}

int CCommandRunner::run()
{
    for (const std::string& warning : m_commandLine.warnings()) warn(warning);
    if (!m_commandLine.passwordFile().empty() && !readPasswordFile()) return kFailed;
    std::string input = m_commandLine.input();
    std::string output = m_commandLine.output();
    // A PDF is read from its end, so standard input is spooled first; the
    // output goes through a file too, as it is complete only at the end and
    // a failed job must write nothing.
    if (input == CCommandLine::kStandardStream) {
        if (!spoolStandardInput()) return kFailed;
        input = m_inputSpool->path();
    }
    if (output == CCommandLine::kStandardStream) {
        m_outputSpool = platform::CTemporaryFile::create();
        if (!m_outputSpool || !m_outputSpool->close()) {
            fail("cannot make a temporary file for standard output in '" + platform::CTemporaryFile::folder() + "'");
            return kFailed;
        }
        output = m_outputSpool->path();
        platform::useBinaryStandardOutput();
    }

    // Always heard: the job's warnings come with its progress.
    m_component.setProgressCallback([this](std::string_view text) { progress(text); });
    m_component.setFileCallback([this](const PDFTessaroCom::FileOutcome& outcome) { fileDone(outcome); });
    if (m_onTerminal) m_component.setStepCallback([this](int32_t done, int32_t total) { step(done, total); });
    const std::string result = m_component.getPDFTessaroFile(input.c_str(), output.c_str(),
                                                             m_commandLine.image().c_str(), "");
    m_bar.clear();
    endProgressLine();
    // The file and the cause, as the library words them for every caller.
    const std::string explained = m_component.get_lastError();

    if (m_commandLine.listMode()) {
        // A failed call without a failed line failed before its first job.
        if (!result.empty() && m_failedFiles == 0) {
            fail(explained.empty() ? result : explained);
            return kFailed;
        }
        const std::string summary = "stamped " + std::to_string(m_files - m_failedFiles) + " of "
            + counted(m_files, "file", "files");
        if (m_failedFiles > 0) {
            fail(summary);
            return kFailed;
        }
        closingLine(summary);
        return kDone;
    }
    if (!result.empty()) {
        // The message names the output as "-", but what failed may be the
        // temporary file standing in for it (a full temporary folder).
        std::string message = explained.empty() ? std::string(withoutBlankLines(result)) : explained;
        if (m_outputSpool && message.find(m_outputSpool->path()) != std::string::npos) {
            message += " (standard output is written to a temporary file in '"
                     + platform::CTemporaryFile::folder() + "' first)";
        }
        fail(message);
        return kFailed;
    }
    if (m_outputSpool && !copyToStandardOutput(output)) return kFailed;
    const std::string& written = m_commandLine.output();
    closingLine("stamped " + std::to_string(m_stampedPages) + " of " + counted(m_pageCount, "page", "pages") + " into "
                + (written == CCommandLine::kStandardStream ? "standard output" : written));
    return kDone;
}

void CCommandRunner::closingLine(const std::string& text)
{
    if (!m_progressStream) return;
    platform::writeText(m_progressStream, text + "\n");
}

void CCommandRunner::progress(std::string_view text)
{
    if (CUserMessages::isWarning(text)) {
        warn(std::string(withoutBlankLines(text)));
        return;
    }
    if (!m_progressStream || m_barShown) return;
    // On a terminal the page count, which comes next, tells whether a bar
    // stands in for "Processing" and its dots.
    if (m_onTerminal && !m_commandLine.listMode() && text == kProcessing) {
        m_held = text;
        return;
    }
    writeHeld();
    const std::string line = shown(text);
    platform::writeText(m_progressStream, line);  // flushed: a dot at a time, as the pages go by
    if (!line.empty()) m_lineOpen = line.back() != '\n';
}

// The text held back while it was not known whether a bar stands in for it.
void CCommandRunner::writeHeld()
{
    if (m_held.empty() || !m_progressStream) return;
    platform::writeText(m_progressStream, m_held);
    m_lineOpen = true;
    m_held.clear();
}

void CCommandRunner::step(int32_t done, int32_t total)
{
    if (!m_barShown) {
        // Decided at the first step, before any page or file is done.
        if (done != 0) return;
        const bool list = m_commandLine.listMode();
        if (total < (list ? CProgressBar::kMinFiles : CProgressBar::kMinPages)) {
            writeHeld();
            return;
        }
        m_barShown = true;
        m_held.clear();
    }
    m_bar.show(done, total, m_commandLine.listMode() ? "files" : "pages");
}

// A job's progress ends its line when the job ends; a message in between,
// such as a warning, starts on a line of its own all the same.
void CCommandRunner::endProgressLine()
{
    writeHeld();
    if (!m_lineOpen || !m_progressStream) return;
    std::fputc('\n', m_progressStream);
    std::fflush(m_progressStream);
    m_lineOpen = false;
}

void CCommandRunner::fileDone(const PDFTessaroCom::FileOutcome& outcome)
{
    ++m_files;
    endProgressLine();
    m_pageCount = outcome.pageCount;
    m_stampedPages = outcome.stampedPages;
    if (outcome.result.empty()) return;
    ++m_failedFiles;
    // A single file's failure is the call's answer, reported after it.
    if (m_commandLine.listMode()) fail(outcome.message.empty() ? outcome.result : outcome.message);
}

void CCommandRunner::warn(const std::string& text)
{
    endProgressLine();
    const bool bar = m_bar.clear();
    const std::string line = kProgram + shown(text) + "\n";
    platform::writeText(stderr, line);
    if (bar) m_bar.redraw();
}

void CCommandRunner::fail(std::string_view message)
{
    warn(std::string(withoutBlankLines(message)));
}

std::string CCommandRunner::shown(std::string_view text) const
{
    std::string result(text);
    if (m_inputSpool) result = replaceAll(std::move(result), m_inputSpool->path(), CCommandLine::kStandardStream);
    if (m_outputSpool) result = replaceAll(std::move(result), m_outputSpool->path(), CCommandLine::kStandardStream);
    return result;
}

// The first line, without its line end. The buffer keeps its size until it
// is wiped, so that no byte of the secret is left behind in freed memory.
bool CCommandRunner::readPasswordFile()
{
    const std::string& path = m_commandLine.passwordFile();
    std::string text(kMaxPasswordBytes + 1, '\0');
    const CSecretWiper forget(text);
    size_t count = 0;
    if (path == CCommandLine::kStandardStream) {
        for (int c = std::fgetc(stdin); count < kMaxPasswordBytes && c != EOF && c != '\n'; c = std::fgetc(stdin)) {
            text[count++] = static_cast<char>(c);
        }
        if (std::ferror(stdin)) {
            fail("cannot read the password from standard input");
            return false;
        }
    } else {
        const std::unique_ptr<platform::CReadFile> file = platform::CReadFile::open(path);
        if (!file) {
            const std::string why = platform::whyUnreadable(path);
            fail("'" + path + "': cannot read the password file" + (why.empty() ? "" : ": " + why));
            return false;
        }
        count = file->read(0, text.data(), kMaxPasswordBytes);
        if (file->readFailed()) {
            fail("'" + path + "': cannot read the password file");
            return false;
        }
    }
    // The line ends at the first line break (CR LF, LF or CR).
    text[std::min(text.find_first_of("\r\n"), count)] = '\0';
    m_component.put_password(text.c_str());
    return true;
}

bool CCommandRunner::spoolStandardInput()
{
    platform::useBinaryStandardInput();
    m_inputSpool = platform::CTemporaryFile::create();
    // Messages name the temporary folder, not the spool: that would read as
    // "-", which is not what is full or missing.
    const std::string spoolFailed = "cannot copy standard input to a temporary file in '"
                                  + platform::CTemporaryFile::folder() + "'";
    if (!m_inputSpool) {
        fail("cannot make a temporary file for standard input in '" + platform::CTemporaryFile::folder() + "'");
        return false;
    }
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        const size_t count = std::fread(buffer.data(), 1, buffer.size(), stdin);
        if (count > 0 && !m_inputSpool->write(buffer.data(), count)) {
            fail(spoolFailed);
            return false;
        }
        if (count < buffer.size()) break;  // the end, or an error
    }
    if (std::ferror(stdin)) {
        fail("cannot read standard input");
        return false;
    }
    if (!m_inputSpool->close()) {
        fail(spoolFailed);
        return false;
    }
    return true;
}

bool CCommandRunner::copyToStandardOutput(const std::string& path)
{
    const std::unique_ptr<platform::CReadFile> file = platform::CReadFile::open(path);
    if (!file) {
        fail("cannot read the stamped PDF back from '" + path + "'");
        return false;
    }
    std::vector<char> buffer(kCopyChunk);
    for (int64_t at = 0; at < file->size();) {
        const auto want = static_cast<size_t>(std::min<int64_t>(file->size() - at, static_cast<int64_t>(buffer.size())));
        const size_t count = file->read(at, buffer.data(), want);
        if (count == 0) {
            fail("cannot read the stamped PDF back from '" + path + "'");
            return false;
        }
        if (std::fwrite(buffer.data(), 1, count, stdout) != count) {
            fail("cannot write to standard output");
            return false;
        }
        at += static_cast<int64_t>(count);
    }
    if (std::fflush(stdout) != 0) {
        fail("cannot write to standard output");
        return false;
    }
    return true;
}

} // namespace tessaro
