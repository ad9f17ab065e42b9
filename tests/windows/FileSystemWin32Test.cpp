// The Windows file layer on what only Windows has: UTF-8 paths that reach
// wide names, identities by volume and file index however the path is spelt,
// read-only files, attributes kept across a replacement, list lines in the
// ANSI code page, the long form of long paths, and text for a console.

#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/PathRulesWin32.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

using namespace tessaro;
using namespace tessaro::test;
using Status = platform::CStagedFile::Status;

namespace {

// In C++20 `u8string()` returns `char8_t` text, which does not convert to `std::string`, so the
// bytes are copied over unchanged through the iterators.
std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Runs the whole sequence of create, write and commit. `ASSERT_` macros need a function that
// returns void, so the checks here are `EXPECT_` and a null file object has to end the function by
// hand, with an empty string as result.
std::string stage(const std::string& path, std::string_view bytes, Status expected = Status::ok)
{
    std::unique_ptr<platform::CStagedFile> file;
    EXPECT_EQ(platform::CStagedFile::create(path, {}, file), expected) << path;
    if (!file) return {};
    EXPECT_TRUE(file->write(bytes.data(), bytes.size()));
    EXPECT_TRUE(file->commit());
    return file->targetPath();
}

} // namespace

TEST(FileSystemWin32, Utf8PathsReachWideNamesBothWays)
{
    const TempDir dir;
    // No ANSI code page holds all of these.
    const std::filesystem::path wide = dir.path() / L"\u00dcber \u65e5\u672c \u03a9.pdf";
    // The layer under test gets the UTF-8 spelling while the existence check below uses the wide
    // one, so a wrong conversion cannot cancel itself out.
    const std::string path = utf8(wide);
    stage(path, "new bytes");

    EXPECT_TRUE(std::filesystem::exists(wide)) << "the wide name the caller meant, not a '?' spelling";
    const auto file = platform::CReadFile::open(path);
    ASSERT_TRUE(file);
    std::string bytes(9, '\0');
    EXPECT_EQ(file->read(0, bytes.data(), bytes.size()), 9u);
    EXPECT_EQ(bytes, "new bytes");
    EXPECT_EQ(file->mapped(), "new bytes");
    EXPECT_TRUE(platform::isRegularFile(path));
    EXPECT_EQ(folderListing(dir.path()).size(), 1u) << "no temporary is left beside it";
}

TEST(FileSystemWin32, IdentityIgnoresHowThePathIsSpelt)
{
    const TempDir dir;
    const std::string path = dir.write("Input.pdf", "%PDF-1.4\n");
    // One file reached four ways: as written, in upper case, with forward slashes, and through a
    // "." component.
    platform::FileIdentity id, upper, slashes, dotted;
    ASSERT_TRUE(platform::identityOf(path, id));
    ASSERT_TRUE(platform::identityOf(dir.file("INPUT.PDF"), upper));
    ASSERT_TRUE(platform::identityOf(dir.path().generic_string() + "/Input.pdf", slashes));
    ASSERT_TRUE(platform::identityOf(dir.file(".\\Input.pdf"), dotted));
    EXPECT_EQ(id, upper);
    EXPECT_EQ(id, slashes);
    EXPECT_EQ(id, dotted);
    EXPECT_EQ(platform::CReadFile::open(path)->identity(), id);

    // The job's inputs, however spelt, are never its output.
    std::unique_ptr<platform::CStagedFile> file;
    // The target differs in case from the path `id` was taken from, so comparing path strings
    // would miss the match; the identity catches it.
    EXPECT_EQ(platform::CStagedFile::create(dir.file("INPUT.pdf"), {id}, file), Status::sameFile);
    EXPECT_EQ(readFile(path), "%PDF-1.4\n");
}

TEST(FileSystemWin32, TargetsThatCannotBeReplaced)
{
    const TempDir dir;
    const std::string readOnly = dir.write("locked.pdf", "keep me");
    ASSERT_TRUE(::SetFileAttributesW(std::filesystem::path(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
    std::filesystem::create_directory(dir.path() / "folder");
    struct Case {
        const char* what;
        std::string path;
        Status expected;
    };
    // Existing things that are no plain file, and a name ending in a separator, give `notRegular`;
    // the others give `cannotCreate`. In the last case the byte 0xFF can never occur in UTF-8.
    const Case cases[] = {
        {"read-only file", readOnly, Status::cannotCreate},
        {"folder", dir.file("folder"), Status::notRegular},
        {"trailing separator", dir.file("x.pdf\\"), Status::notRegular},
        {"missing folder", dir.file("none\\x.pdf"), Status::cannotCreate},
        {"device", "NUL", Status::notRegular},
        {"empty", "", Status::cannotCreate},
        {"not UTF-8", dir.path().string() + "\\bad\xff.pdf", Status::cannotCreate},
    };
    for (const Case& c : cases) {
        std::unique_ptr<platform::CStagedFile> file;
        EXPECT_EQ(platform::CStagedFile::create(c.path, {}, file), c.expected) << c.what;
    }
    // The content is checked before the attribute is cleared. Clearing it matters because
    // `DeleteFileW` refuses a read-only file, which would hinder removing the folder.
    EXPECT_EQ(readFile(readOnly), "keep me");
    ::SetFileAttributesW(std::filesystem::path(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
    // An exact comparison, order included: none of the refused targets may have left a new file or
    // a temporary behind.
    EXPECT_EQ(folderListing(dir.path()), (std::vector<std::string>{"folder", "locked.pdf"}));
}

TEST(FileSystemWin32, ReplacingKeepsTheTargetsAttributesAndDiscardingLeavesIt)
{
    const TempDir dir;
    const std::string target = dir.write("out.pdf", "old");
    const std::wstring wide = std::filesystem::path(target).wstring();
    ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN));

    {
        // The inner scope makes the destructor run before the checks below, so they see the folder
        // after the discard.
        std::unique_ptr<platform::CStagedFile> file;
        ASSERT_EQ(platform::CStagedFile::create(target, {}, file), Status::ok);
        ASSERT_TRUE(file->write("half", 4));
        // Destroyed without commit: a failed job.
    }
    EXPECT_EQ(readFile(target), "old");

    stage(target, "new");
    EXPECT_EQ(readFile(target), "new");
    // Only the hidden bit is tested, since the file may carry other attributes as well.
    EXPECT_TRUE(::GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    // `out.pdf` is still hidden here, so `folderListing` has to report hidden files too.
    EXPECT_EQ(folderListing(dir.path()), std::vector<std::string>{"out.pdf"});
}

TEST(FileSystemWin32, ReadsRefuseWhatIsNoRegularFileAndLetOthersDelete)
{
    const TempDir dir;
    EXPECT_FALSE(platform::CReadFile::open(dir.path().string()));
    EXPECT_FALSE(platform::CReadFile::open("NUL"));
    EXPECT_FALSE(platform::CReadFile::open(dir.file("missing.pdf")));

    const std::string path = dir.write("in.pdf", "0123456789");
    const auto file = platform::CReadFile::open(path);
    ASSERT_TRUE(file);
    char bytes[4] = {};
    // The file has ten bytes, so from offset 6 only four are left: the result is 4, not the 8
    // asked for, and `readFailed()` stays false.
    EXPECT_EQ(file->read(6, bytes, 8), 4u) << "a read past the end stops there";
    EXPECT_EQ(std::string(bytes, 4), "6789");
    EXPECT_FALSE(file->readFailed());
    // Another program may remove the input while a job reads it.
    EXPECT_TRUE(::DeleteFileW(std::filesystem::path(path).c_str()));
    // Deleting a file that is open works only if the handle shares delete access, and the data
    // stays readable until that handle is closed.
    EXPECT_EQ(file->read(0, bytes, 4), 4u);
}

TEST(FileSystemWin32, ListLinesInTheAnsiCodePageBecomeUtf8)
{
    if (::GetACP() != 1252) GTEST_SKIP() << "the cases are spelt in code page 1252; this system uses " << ::GetACP();
    // Literals are split after an escape such as `\xdc` because a hex escape takes every hex digit
    // that follows, and the "be" of "ber" would be swallowed.
    const struct {
        std::string line;
        std::string expected;
    } cases[] = {
        {"plain.pdf", "plain.pdf"},
        {"\xc3\x9c" "ber.pdf", "\xc3\x9c" "ber.pdf"},      // UTF-8 stays
        {"\xdc" "ber.pdf", "\xc3\x9c" "ber.pdf"},          // 1252 U-umlaut
        {"caf\xe9 \x80.pdf", "caf\xc3\xa9 \xe2\x82\xac.pdf"},  // e-acute and the euro sign
    };
    // 0xDC followed by "b" is not valid UTF-8, as a lead byte needs a continuation byte, so that
    // line is read as 1252. 0xC3 0x9C is valid and stays, although 1252 could read it as two
    // characters.
    for (const auto& c : cases) EXPECT_EQ(platform::listLineToUtf8(c.line), c.expected) << c.line;
}

TEST(FileSystemWin32, TemporaryFilesAreGoneWithTheirObject)
{
    // Declared outside the block so that the name outlives the object and can be looked up
    // afterwards.
    std::string path;
    {
        const auto file = platform::CTemporaryFile::create();
        ASSERT_TRUE(file);
        path = file->path();
        EXPECT_TRUE(file->write("spool", 5));
        // Closing ends the writing but does not remove the file: it can still be read by name
        // until the object goes.
        EXPECT_TRUE(file->close());
        EXPECT_EQ(readFile(path), "spool");
    }
    EXPECT_FALSE(fileExists(path));
}

// Where the plain form would be too long, the system is handed the full
// path in its "\\?\" form, normalised first, since that form resolves
// nothing; short paths, and paths already in the system's namespaces, go
// as they are.
TEST(FileSystemWin32, LongPathsTakeTheirLongForm)
{
    const std::wstring part(100, L'p');  // three of them pass the plain form's limit
    const std::wstring longTail = part + L"\\" + part + L"\\" + part + L".pdf";
    const std::wstring here = std::filesystem::current_path().wstring();
    const struct {
        const char* what;
        std::wstring path;
        std::wstring expected;
    } cases[] = {
        {"short drive path", L"C:\\docs\\in.pdf", L"C:\\docs\\in.pdf"},
        {"short, spelt with / and ..", L"C:/docs/../in.pdf", L"C:/docs/../in.pdf"},
        {"short relative", L"in.pdf", L"in.pdf"},
        {"short share", L"\\\\server\\share\\in.pdf", L"\\\\server\\share\\in.pdf"},
        {"device", L"NUL", L"NUL"},
        {"long drive path", L"C:\\" + longTail, L"\\\\?\\C:\\" + longTail},
        {"long, spelt with / and ..", L"C:/x/../" + part + L"/./" + part + L"/" + part + L".pdf",
         L"\\\\?\\C:\\" + longTail},
        {"long share", L"\\\\server\\share\\" + longTail, L"\\\\?\\UNC\\server\\share\\" + longTail},
        {"long share spelt with /", L"//server/share/" + part + L"/" + part + L"/" + part + L".pdf",
         L"\\\\?\\UNC\\server\\share\\" + longTail},
        {"long relative", longTail, L"\\\\?\\" + here + (here.back() == L'\\' ? L"" : L"\\") + longTail},
        {"already in the long form", L"\\\\?\\C:\\" + longTail, L"\\\\?\\C:\\" + longTail},
        {"already a long share", L"\\\\?\\UNC\\server\\share\\" + longTail,
         L"\\\\?\\UNC\\server\\share\\" + longTail},
        {"device namespace", L"\\\\.\\pipe\\" + longTail, L"\\\\.\\pipe\\" + longTail},
        {"empty", L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::longPathForm(c.path), c.expected) << c.what;
}

// Files past the plain form's limit are read, written in place of an older
// one, listed by folder and removed like any other.
TEST(FileSystemWin32, FilesPastThePlainLimitWork)
{
    const TempDir dir;
    std::string folder = dir.path().string();
    for (int depth = 0; depth < 3; ++depth) {
        folder += "\\" + std::string(90, static_cast<char>('a' + depth));
        ASSERT_TRUE(platform::makeDirectory(folder)) << folder.size();
    }
    const std::string path = folder + "\\out.pdf";
    ASSERT_GT(path.size(), 300u);
    stage(path, "old");
    stage(path, "new bytes");
    EXPECT_TRUE(platform::isRegularFile(path));
    EXPECT_TRUE(platform::isDirectory(folder));
    EXPECT_EQ(platform::whyUnreadable(path), "");
    const auto file = platform::CReadFile::open(path);
    ASSERT_TRUE(file);
    std::string bytes(9, '\0');
    EXPECT_EQ(file->read(0, bytes.data(), bytes.size()), 9u);
    EXPECT_EQ(bytes, "new bytes");
    // Listed by the system itself: the C++ library's listing does not reach so far.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry{};
    const std::wstring pattern = platform::longPathForm(std::filesystem::path(folder).wstring()) + L"\\*";
    const HANDLE listing = ::FindFirstFileW(pattern.c_str(), &entry);
    ASSERT_NE(listing, INVALID_HANDLE_VALUE);
    do {
        if (std::wstring_view(entry.cFileName) != L"." && std::wstring_view(entry.cFileName) != L"..") {
            names.emplace_back(entry.cFileName);
        }
    } while (::FindNextFileW(listing, &entry));
    ::FindClose(listing);
    EXPECT_EQ(names, std::vector<std::wstring>{L"out.pdf"}) << "no temporary is left beside it";
}

// A name of 255 units, the most NTFS takes, leaves no room for the staged
// name's 20 more: the temporary's name is cut instead, never between the
// two units of one character.
TEST(FileSystemWin32, OutputNamesUpToTheLongestAreStaged)
{
    const auto halfCharacter = [](const std::wstring& name) {
        for (size_t i = 0; i < name.size(); ++i) {
            const bool high = name[i] >= 0xD800 && name[i] <= 0xDBFF;
            if (high && (i + 1 == name.size() || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF)) return true;
        }
        return false;
    };
    const TempDir dir;
    for (const size_t length : {235u, 240u, 250u, 255u}) {
        // A character of two units where a cut at 235 would halve it; not
        // in the longest, as Wine's Linux file systems count UTF-8 bytes,
        // four for that character.
        const bool pair = length == 240 || length == 250;
        std::wstring name = pair ? std::wstring(234, L'n') + L"\U0001F600" : std::wstring(231, L'n');
        name += std::wstring(length - 4 - name.size(), L'm') + L".pdf";
        const std::string path = utf8(dir.path() / name);
        std::unique_ptr<platform::CStagedFile> file;
        ASSERT_EQ(platform::CStagedFile::create(path, {}, file), Status::ok) << length;
        const std::wstring temporary = std::filesystem::path(file->temporaryPath()).filename().wstring();
        EXPECT_LE(temporary.size(), 255u) << length;
        EXPECT_FALSE(halfCharacter(temporary)) << length;
        ASSERT_TRUE(file->write("x", 1));
        ASSERT_TRUE(file->commit()) << length;
        EXPECT_TRUE(platform::isRegularFile(path)) << length;
    }
    EXPECT_EQ(folderListing(dir.path()).size(), 4u) << "no temporary is left";
}

// To a console, text goes as UTF-16 and shows every character whatever the
// console's code page; to a pipe it stays the UTF-8 bytes. (Wine gives a
// program a console when it runs on a terminal: tests/windows/run runs this
// test so, apart, as the console's drawing fills the terminal's output.)
TEST(FileSystemWin32Console, TextReachesAConsoleAsUtf16AndAPipeAsUtf8)
{
    const std::string text = "\xc3\x9c" "ber \xe6\x97\xa5\xe6\x9c\xac";  // "Über 日本"

    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    std::FILE* pipe = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_BINARY), "wb");
    ASSERT_TRUE(pipe);
    platform::writeText(pipe, text);
    std::fclose(pipe);
    std::string bytes(64, '\0');
    DWORD got = 0;
    ASSERT_TRUE(::ReadFile(readEnd, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr));
    ::CloseHandle(readEnd);
    EXPECT_EQ(bytes.substr(0, got), text);

    const HANDLE screen = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                      nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (screen == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console: the program runs on no terminal";
    // A code page that has none of these characters: bytes would show wrong.
    const UINT codePage = ::GetConsoleOutputCP();
    ::SetConsoleOutputCP(437);
    std::FILE* console = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(screen), 0), "w");
    ASSERT_TRUE(console);
    platform::writeText(console, text);
    std::wstring shown(7, L'\0');
    DWORD read = 0;
    EXPECT_TRUE(::ReadConsoleOutputCharacterW(screen, shown.data(), static_cast<DWORD>(shown.size()), COORD{0, 0},
                                              &read));
    EXPECT_EQ(shown.substr(0, read), L"\u00dcber \u65e5\u672c");
    std::fclose(console);
    ::SetConsoleOutputCP(codePage);
}
