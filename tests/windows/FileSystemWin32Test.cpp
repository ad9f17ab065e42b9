// The Windows file layer on what only Windows has: UTF-8 paths that reach
// wide names, identities by volume and file index however the path is spelt,
// read-only files, attributes kept across a replacement, list lines in the
// ANSI code page.

#include "platform/FileSystem.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <windows.h>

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
