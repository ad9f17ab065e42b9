#include "cli/CommandRunner.h"

#include "component/SecretText.h"
#include "platform/Console.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

namespace tessaro {

namespace {

constexpr size_t kCopyChunk = 1 << 20;  // standard input and output are copied in pieces of this size
// A password file's first line is read up to this many bytes: far past any
// password, and a wrong file (a PDF, say) is not read whole.
constexpr size_t kMaxPasswordBytes = 4096;
constexpr const char* kProgram = "pdftessaro: ";
// Progress texts that start so are warnings: they go to standard error, even
// when the progress is silenced.
constexpr std::string_view kWarning = "warning: ";
// The library's texts for an input that cannot be opened.
constexpr std::string_view kInputOpenError = "Input file open error";
constexpr std::string_view kListOpenError = "Unable to open file list: ";

// Several of the job's messages begin or end with line breaks of their own;
// on standard error each is one line after the program's name.
std::string_view withoutBlankLines(std::string_view message)
{
    const size_t first = message.find_first_not_of("\r\n");
    if (first == std::string_view::npos) return {};
    const size_t last = message.find_last_not_of("\r\n");
    return message.substr(first, last - first + 1);
}

bool startsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

// Whether a message already names the file at path.
bool names(std::string_view message, std::string_view path)
{
    return !path.empty() && message.find("'" + std::string(path) + "'") != std::string_view::npos;
}

// A relative path as the system resolves it, from the current folder.
std::string absolutePath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path full =
        std::filesystem::absolute(std::filesystem::path(std::u8string(path.begin(), path.end())), error);
    if (error) return path;
    const std::u8string text = full.lexically_normal().u8string();
    return std::string(text.begin(), text.end());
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
}

int CCommandRunner::run()
{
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
    const std::string result = m_component.getPDFTessaroFile(input.c_str(), output.c_str(),
                                                             m_commandLine.image().c_str(), "");
    endProgressLine();

    if (m_commandLine.listMode()) {
        // A failed call without a failed line failed before its first job.
        if (!result.empty() && m_failedFiles == 0) {
            std::string message(withoutBlankLines(result));
            if (startsWith(message, kListOpenError)) {
                const std::string why = platform::whyUnreadable(m_commandLine.input());
                if (!why.empty()) message += ": " + why;
            }
            fail(message);
            return kFailed;
        }
        const std::string summary = "stamped " + std::to_string(m_files - m_failedFiles) + " of "
            + std::to_string(m_files) + (m_files == 1 ? " file" : " files");
        if (m_failedFiles > 0) {
            fail(summary);
            return kFailed;
        }
        if (m_progressStream) {
            platform::writeText(m_progressStream, summary + "\n");
        }
        return kDone;
    }
    if (!result.empty()) {
        // The message names the output as "-", but what failed may be the
        // temporary file standing in for it (a full temporary folder).
        std::string message = m_lastFailure.empty() ? std::string(withoutBlankLines(result)) : m_lastFailure;
        if (m_outputSpool && message.find(m_outputSpool->path()) != std::string::npos) {
            message += " (standard output is written to a temporary file in '"
                     + platform::CTemporaryFile::folder() + "' first)";
        }
        fail(message);
        return kFailed;
    }
    if (m_outputSpool && !copyToStandardOutput(output)) return kFailed;
    return kDone;
}

void CCommandRunner::progress(std::string_view text)
{
    if (const std::string_view body = withoutBlankLines(text); startsWith(body, kWarning)) {
        warn(std::string(body));
        return;
    }
    if (!m_progressStream) return;
    const std::string line = shown(text);
    platform::writeText(m_progressStream, line);  // flushed: a dot at a time, as the pages go by
    if (!line.empty()) m_lineOpen = line.back() != '\n';
}

// The job's progress ends without a line break; each job's is ended here, so
// that the next job's, or a message, starts on a line of its own.
void CCommandRunner::endProgressLine()
{
    if (!m_lineOpen || !m_progressStream) return;
    std::fputc('\n', m_progressStream);
    std::fflush(m_progressStream);
    m_lineOpen = false;
}

void CCommandRunner::fileDone(const PDFTessaroCom::FileOutcome& outcome)
{
    ++m_files;
    endProgressLine();
    for (const std::string& warning : platform::takeFileWarnings()) warn(warning);
    if (!outcome.result.empty()) {
        ++m_failedFiles;
        // A single file's failure is the call's answer, reported after it.
        if (m_commandLine.listMode()) fail("line " + std::to_string(outcome.line) + ", " + explain(outcome));
        else m_lastFailure = explain(outcome);
        return;
    }
    if (outcome.stampedPages == 0) {
        warn("warning: no page was stamped in '" + std::string(outcome.input) + "', which has "
             + std::to_string(outcome.pageCount) + (outcome.pageCount == 1 ? " page" : " pages"));
    }
}

std::string CCommandRunner::explain(const PDFTessaroCom::FileOutcome& outcome) const
{
    using Failure = PDFTessaroCom::Failure;
    const std::string input(outcome.input);
    std::string message(withoutBlankLines(outcome.result));
    std::string file = "'" + input + "'";
    if (outcome.failure == Failure::unreadable && startsWith(message, kInputOpenError)) {
        // A list's relative lines are read from the current folder, which
        // need not be the list's: say where the file was looked for.
        if (m_commandLine.listMode() && !input.empty() && absolutePath(input) != input) {
            file += " (looked for as '" + absolutePath(input) + "')";
        }
        const std::string why = input.empty() ? "the list line is empty" : platform::whyUnreadable(input);
        return file + ": " + message + (why.empty() ? "" : ": " + why);
    }
    if (outcome.failure == Failure::notPdf) {
        const std::unique_ptr<platform::CReadFile> read = platform::CReadFile::open(input);
        return file + ": not a PDF (" + (read && read->size() == 0 ? "the file is empty" : "no %PDF- header") + ")";
    }
    if (outcome.failure == Failure::unreadable && names(message, m_commandLine.image())) {
        const std::string why = platform::whyUnreadable(m_commandLine.image());
        if (!why.empty()) message += ": " + why;
    }
    // Messages about the output or the picture name their file already;
    // the rest are about the input.
    if (m_commandLine.listMode()) return file + ": " + message;
    if (names(message, input) || names(message, outcome.output) || names(message, m_commandLine.image())) {
        return message;
    }
    return file + ": " + message;
}

void CCommandRunner::warn(const std::string& text)
{
    endProgressLine();
    const std::string line = kProgram + shown(text) + "\n";
    platform::writeText(stderr, line);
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
