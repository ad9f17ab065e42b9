#include "component/StampList.h"

#include "platform/FileSystem.h"
#include "platform/PathRules.h"

#include <map>
#include <set>
#include <utility>

namespace tessaro {

namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

std::string unableToOpen(const std::string& listPath)
{
    return "Unable to open file list: '" + listPath + "'\r\n";
}

// A line's output in the folder form. Lists are often made by a search over
// whole paths: an absolute line writes its file name into the folder, and a
// relative line keeps its own folders below it, never above.
void placeInFolder(CStampList::Line& line, const std::string& folder)
{
    const std::string_view input = line.input;
    const char separator = platform::pathSeparator();
    if (platform::isAbsolutePath(input)) {
        size_t name = input.size();
        while (name > 0 && !platform::isPathSeparator(input[name - 1])) --name;
        // "C:a.pdf" on Windows: the name follows the drive.
        if (name == 0 && input.size() >= 2 && input[1] == ':') name = 2;
        if (name == input.size()) {
            line.failure = "\nList line names no file: '" + line.input + "'\n";
            return;
        }
        line.output = folder + separator + std::string(input.substr(name));
        return;
    }
    if (!CStampList::staysInside(input)) {
        line.failure = "\nList line would write outside the output folder: '" + line.input + "'\n";
        return;
    }
    const std::vector<std::string> parts = CStampList::innerParts(input);
    if (parts.empty()) {
        line.failure = "\nList line names no file: '" + line.input + "'\n";
        return;
    }
    std::string path = folder;
    for (size_t i = 0; i < parts.size(); ++i) {
        path += separator + parts[i];
        if (i + 1 < parts.size()) line.folders.push_back(path);
    }
    line.output = path;
}

} // namespace

std::vector<std::string> CStampList::splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        std::string_view line = text.substr(at, end - at);
        line = line.substr(0, line.find('\0'));
        lines.emplace_back(line);
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        at = end + 1;
    }
    return lines;
}

bool CStampList::isSkipped(std::string_view line)
{
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos || line[first] == '#';
}

std::vector<std::string> CStampList::innerParts(std::string_view line)
{
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= line.size()) {
        size_t end = at;
        while (end < line.size() && !platform::isPathSeparator(line[end])) ++end;
        const std::string_view part = line.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        at = end + 1;
    }
    return parts;
}

bool CStampList::staysInside(std::string_view line)
{
    if (platform::isAbsolutePath(line)) return false;
    int depth = 0;
    size_t at = 0;
    while (at <= line.size()) {
        size_t end = at;
        while (end < line.size() && !platform::isPathSeparator(line[end])) ++end;
        const std::string_view part = line.substr(at, end - at);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        at = end + 1;
    }
    return true;
}

std::string CStampList::plan(const std::string& listPath, const std::string& outputArgument)
{
    m_lines.clear();
    // Read whole before any job runs: a job's output can then never change
    // the lines still to come. Only a regular file is a list: a folder would
    // read as empty and a pipe could block for ever.
    std::unique_ptr<platform::CReadFile> file = platform::CReadFile::open(listPath);
    if (!file || file->size() > kMaxListBytes) return unableToOpen(listPath);
    std::string text(static_cast<size_t>(file->size()), '\0');
    if (file->read(0, text.data(), text.size()) != text.size()) return unableToOpen(listPath);
    m_listIdentity = file->identity();
    file.reset();
    // Editors on Windows start a UTF-8 file with a byte-order mark, which
    // would otherwise become an invisible first character of line 1's path.
    if (text.starts_with(kUtf8ByteOrderMark)) text.erase(0, kUtf8ByteOrderMark.size());

    const char form = outputArgument.size() >= 2 ? outputArgument[1] : '\0';
    const std::string rest = outputArgument.size() >= 2 ? outputArgument.substr(2) : std::string();
    if (form == 'f' && rest.empty()) {
        return "\nList output folder name is empty: '" + outputArgument + "'\n";
    }
    const std::vector<std::string> texts = splitLines(text);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (isSkipped(texts[i])) continue;
        // Paths are UTF-8 inside; a list saved in an older encoding is
        // converted where the system has one (Windows' ANSI code page).
        Line line;
        line.input = platform::listLineToUtf8(texts[i]);
        line.number = static_cast<int32_t>(i + 1);
        if (form == 'f') placeInFolder(line, rest);
        else if (form == 'o') line.output = rest;
        m_lines.push_back(std::move(line));
    }

    if (std::string failure = checkOutputs(); !failure.empty()) return failure;
    if (form == 'f') {
        if (std::string failure = checkSharedOutputs(); !failure.empty()) return failure;
    }
    if (form == 'f' && !m_lines.empty() && !platform::isDirectory(rest) && !platform::makeDirectory(rest)) {
        return "\nOutput folder create error: '" + rest + "'\n";
    }
    return {};
}

std::string CStampList::makeFolders(const Line& line)
{
    for (const std::string& folder : line.folders) {
        if (!platform::isDirectory(folder) && !platform::makeDirectory(folder)) {
            return "\nOutput folder create error: '" + folder + "'\n";
        }
    }
    return {};
}

bool CStampList::runsInOrder(const std::optional<std::string>& imagePath) const
{
    using Key = std::pair<uint64_t, uint64_t>;
    // Each output the jobs may write, by the line that writes it. Lines that
    // fail before their job write nothing.
    std::map<std::string, size_t> outputs;
    std::map<Key, size_t> outputFiles;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (!line.failure.empty() || line.output.empty()) continue;
        if (!outputs.emplace(platform::comparablePath(line.output), i).second) return true;
        platform::FileIdentity id;
        if (platform::identityOf(line.output, id) && !outputFiles.emplace(Key{id.volume, id.index}, i).second) {
            return true;
        }
    }
    // Whether a line other than `reader` writes path (npos: any line).
    auto writtenByAnother = [&](const std::string& path, size_t reader) {
        if (const auto at = outputs.find(platform::comparablePath(path)); at != outputs.end() && at->second != reader) {
            return true;
        }
        platform::FileIdentity id;
        if (!platform::identityOf(path, id)) return false;
        const auto at = outputFiles.find(Key{id.volume, id.index});
        return at != outputFiles.end() && at->second != reader;
    };
    if (imagePath && writtenByAnother(*imagePath, std::string::npos)) return true;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (!line.failure.empty()) continue;
        if (writtenByAnother(line.input, i)) return true;
        for (const std::string& folder : line.folders) {
            if (writtenByAnother(folder, i)) return true;
        }
    }
    return false;
}

// Two lines writing one output would leave only the later result, and the
// earlier input would seem stamped: the call fails before the first job,
// naming both lines. Outputs spelt alike are one; so are outputs that exist
// already as one file under two spellings.
std::string CStampList::checkSharedOutputs() const
{
    std::map<std::string, const Line*> byPath;
    std::map<std::pair<uint64_t, uint64_t>, const Line*> byIdentity;
    for (const Line& line : m_lines) {
        if (line.output.empty()) continue;
        const Line* earlier = nullptr;
        if (const auto [at, added] = byPath.emplace(line.output, &line); !added) earlier = at->second;
        platform::FileIdentity id;
        if (!earlier && platform::identityOf(line.output, id)) {
            if (const auto [at, added] = byIdentity.emplace(std::pair{id.volume, id.index}, &line); !added) {
                earlier = at->second;
            }
        }
        if (earlier) {
            return "\nList lines " + std::to_string(earlier->number) + " ('" + earlier->input + "') and "
                 + std::to_string(line.number) + " ('" + line.input + "') would write the same output: '"
                 + line.output + "'\n";
        }
    }
    return {};
}

// An output that is the list, or any line's input, would destroy what a
// later job still has to read (or what the user gave as an input): the call
// fails before the first job.
std::string CStampList::checkOutputs() const
{
    auto key = [](const platform::FileIdentity& id) { return std::pair{id.volume, id.index}; };
    std::set<std::pair<uint64_t, uint64_t>> inputs{key(m_listIdentity)};
    for (const Line& line : m_lines) {
        platform::FileIdentity id;
        if (platform::identityOf(line.input, id)) inputs.insert(key(id));
    }
    std::set<std::string> checked;
    for (const Line& line : m_lines) {
        if (line.output.empty() || !checked.insert(line.output).second) continue;
        platform::FileIdentity id;
        if (platform::identityOf(line.output, id) && inputs.count(key(id))) {
            return "\nOutput file would overwrite an input of the job: '" + line.output + "'\n";
        }
    }
    return {};
}

} // namespace tessaro
