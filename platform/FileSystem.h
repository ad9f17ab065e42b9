#pragma once

// Everything the engine needs from the operating system's files, with one
// implementation per system (FileSystemPosix.cpp, FileSystemWin32.cpp). Paths
// are UTF-8 byte texts everywhere above this unit; on Windows they are
// converted to UTF-16 here and opened with the wide-character APIs.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::platform {

// Which file a path or handle reaches, however the path is spelt (links,
// "./", another case on Windows): device and inode on POSIX, volume serial
// number and file index on Windows.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t index = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The separator that joins a folder and a name.
char pathSeparator() noexcept;

// A regular file opened read-only and read by absolute offset, so that reads
// never depend on a shared file position. Directories, devices and pipes are
// refused at open: reading them would fail later or block for ever.
class CReadFile {
public:
    // Null when the path cannot be opened or does not name a regular file.
    static std::unique_ptr<CReadFile> open(const std::string& path);

    CReadFile(const CReadFile&) = delete;
    CReadFile& operator=(const CReadFile&) = delete;
    ~CReadFile();

    // Reads up to count bytes at offset; fewer only at the end of the file
    // or on a read error (readFailed() then tells).
    size_t read(int64_t offset, void* buffer, size_t count);
    // The same read for any thread at any time: it changes nothing in this
    // object and reports a read error in failed instead.
    size_t readAt(int64_t offset, void* buffer, size_t count, bool& failed) const;
    int64_t size() const noexcept { return m_size; }
    FileIdentity identity() const noexcept { return m_identity; }
    bool readFailed() const noexcept { return m_readFailed; }
    // The whole file mapped into memory, or an empty view when it cannot be
    // (an empty file, a system that refuses); valid while this object lives.
    std::string_view mapped();

private:
    friend class CStagedFile;  // copies from the handle without the bytes passing through here
    struct Token {};

public:
    CReadFile(Token, intptr_t handle, int64_t size, FileIdentity identity)
        : m_handle(handle), m_size(size), m_identity(identity) {}

private:
    void unmap() noexcept;

    intptr_t m_handle;  // a descriptor on POSIX, a HANDLE on Windows
    int64_t m_size;
    FileIdentity m_identity;
    bool m_readFailed = false;
    bool m_mapTried = false;
    const char* m_map = nullptr;
    intptr_t m_mapHandle = 0;  // the file-mapping object on Windows
};

// An output file that appears at its path only when it is complete: the
// bytes go to a new file next to the target, created exclusively (never
// through a link), which commit() renames over the target in one step. A
// failed or interrupted run leaves whatever the path held before untouched.
class CStagedFile {
public:
    enum class Status {
        ok,
        cannotCreate,  // no such folder, no permission, an empty path
        notRegular,    // the target is a directory, a device or a pipe
        sameFile,      // the target is one of the files to keep
        foreignLink,   // a link another user left in a shared sticky folder
        noTemporary,   // the target could be written, but its folder takes no new file
    };

    // path may be a symbolic link: the file is written where it leads, unless
    // the link lies in a sticky folder anyone may write to and belongs
    // neither to this user nor to the folder's owner (the rule the system
    // applies to links it follows itself). An existing target keeps its
    // permission bits, and its owner and group where this process may give
    // them (otherwise commit leaves a warning, see takeFileWarnings). keep
    // lists the files the target must not be (the job's inputs).
    static Status create(const std::string& path, const std::vector<FileIdentity>& keep,
                         std::unique_ptr<CStagedFile>& out);

    CStagedFile(const CStagedFile&) = delete;
    CStagedFile& operator=(const CStagedFile&) = delete;
    ~CStagedFile() { discard(); }

    // Writes all of the bytes or reports false.
    bool write(const void* data, size_t size);
    // Appends count bytes of source from offset in one pass: the system's
    // own copy where it has one (copy_file_range, then sendfile), large
    // reads and writes otherwise. False when a read or write fails or the
    // source ends first.
    bool copyFrom(const CReadFile& source, int64_t offset, int64_t count);
    // Closes the file and puts it in place of the target; false when that
    // fails (the temporary is then removed).
    bool commit();
    // Closes and removes the temporary file; the target is not touched.
    void discard() noexcept;

    // The folder the temporary file for path goes to: where path's links lead.
    static std::string folderFor(const std::string& path);

    // Where the bytes go until commit, and where they go then.
    const std::string& temporaryPath() const noexcept { return m_temporary; }
    const std::string& targetPath() const noexcept { return m_target; }

private:
    struct Token {};

public:
    CStagedFile(Token, intptr_t handle, std::string temporary, std::string target, int slot);

private:
    intptr_t m_handle;
    std::string m_temporary;
    std::string m_target;
    int m_slot;  // in the table of live temporaries, or -1
    bool m_open = true;
    std::string m_ownerWarning;  // said at commit: the old owner could not be kept
};

// The warnings that files committed on this thread left since the last call
// (an output that could not keep its owner), oldest first.
std::vector<std::string> takeFileWarnings();

// Removes every temporary file of this process that has not been committed,
// discarded or destroyed yet. Safe to call from a signal handler (it only unlinks).
void removeLiveTemporaries() noexcept;

// The identity of the file a path names (following links), or nothing.
bool identityOf(const std::string& path, FileIdentity& out);
// Whether the path names a regular file (following links).
bool isRegularFile(const std::string& path);
// Whether the path names a folder (following links).
bool isDirectory(const std::string& path);
// Creates one folder (not its parents); true when it exists afterwards.
bool makeDirectory(const std::string& path);
// Why a path cannot be opened to be read as a file, in the system's words
// ("No such file or directory", "Permission denied", "Is a directory"), or
// empty when it can be opened now.
std::string whyUnreadable(const std::string& path);

// A line of a list file as UTF-8. A line that is valid UTF-8 stays as it is;
// on Windows any other line is taken as the ANSI code page (lists saved by
// older editors) and converted. POSIX paths are bytes: the line stays as is.
std::string listLineToUtf8(std::string_view line);

// A regular file of the process's own, created exclusively in the system's
// temporary folder, readable by this user alone, and removed when this object
// dies or an interrupt ends the process (the spool for a PDF read from
// standard input, for one).
class CTemporaryFile {
public:
    static std::unique_ptr<CTemporaryFile> create();
    // The folder create puts the file in (TMPDIR and the like).
    static std::string folder();
    CTemporaryFile(const CTemporaryFile&) = delete;
    CTemporaryFile& operator=(const CTemporaryFile&) = delete;
    ~CTemporaryFile();

    bool write(const void* data, size_t size);
    bool close();
    const std::string& path() const noexcept { return m_path; }

private:
    struct Token {};

public:
    CTemporaryFile(Token, intptr_t handle, std::string path) : m_handle(handle), m_path(std::move(path)) {}

private:
    intptr_t m_handle;
    std::string m_path;
    int m_slot = -1;  // in the table of live temporaries, or -1
    bool m_open = true;
};

} // namespace tessaro::platform
