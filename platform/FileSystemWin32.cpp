#include "platform/FileSystem.h"
#include "platform/LiveTemporaries.h"
#include "platform/PathRulesWin32.h"
#include "platform/StagedName.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

namespace tessaro::platform {

namespace {

// An interrupt, on the system's thread for it, has begun removing the
// temporaries and ends the process: this thread waits for that.
[[noreturn]] void awaitEnd() noexcept
{
    for (;;) ::Sleep(INFINITE);
}

// Names tried for a temporary file before giving up: a clash means another
// file of that random name exists, which is rare.
constexpr int kMaxNameTries = 100;
// ReadFile and WriteFile take a 32-bit count; larger transfers go in pieces
// of this size.
constexpr DWORD kMaxTransfer = 1u << 30;
// The attributes a replaced output passes on to its successor; the others
// describe the file's storage, not the user's wishes.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// Longest path the interrupt-time removal converts, in UTF-16 units: the
// system's own limit for long paths.
constexpr int kMaxWidePath = 32768;

HANDLE handleOf(intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

intptr_t handleValue(HANDLE handle)
{
    return reinterpret_cast<intptr_t>(handle);
}

// Closes a handle when it goes out of scope, for the short-lived look-ups.
class CHandle {
public:
    explicit CHandle(HANDLE handle) : m_handle(handle) {}
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;
    ~CHandle()
    {
        if (valid()) ::CloseHandle(m_handle);
    }
    bool valid() const noexcept { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    HANDLE get() const noexcept { return m_handle; }
    HANDLE release() noexcept { return std::exchange(m_handle, INVALID_HANDLE_VALUE); }

private:
    HANDLE m_handle;
};

// Paths above this unit are UTF-8. A text that is not valid UTF-8 names no
// file: it converts to an empty path, which every open refuses.
std::wstring widen(std::string_view text)
{
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n);
    return wide;
}

std::string narrow(std::wstring_view wide, UINT codePage = CP_UTF8)
{
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int n = ::WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string text(static_cast<size_t>(n), '\0');
    ::WideCharToMultiByte(codePage, 0, wide.data(), size, text.data(), n, nullptr, nullptr);
    return text;
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber,
            (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Opens whatever a path names, following links, only to look at it: no
// read or write access, so it works on files others hold open and on folders.
HANDLE openForQuery(const std::wstring& path)
{
    if (path.empty()) return INVALID_HANDLE_VALUE;
    return ::CreateFileW(longPathForm(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

enum class Kind { missing, regular, directory, other };

Kind kindOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info)
{
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)) return Kind::other;
    return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::directory : Kind::regular;
}

Kind kindOf(const std::string& path, BY_HANDLE_FILE_INFORMATION& info)
{
    const CHandle h(openForQuery(widen(path)));
    return h.valid() ? kindOf(h.get(), info) : Kind::missing;
}

bool isSeparator(wchar_t c)
{
    return c == L'\\' || c == L'/';
}

std::wstring folderOf(const std::wstring& path)
{
    const size_t at = path.find_last_of(L"\\/");
    if (at == std::wstring::npos) {
        // "C:name" is relative to the current folder of drive C.
        return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : L".";
    }
    return path.substr(0, at + 1);
}

std::wstring nameOf(const std::wstring& path)
{
    const size_t at = path.find_last_of(L"\\/:");
    return at == std::wstring::npos ? path : path.substr(at + 1);
}

std::wstring randomSuffix()
{
    static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator(std::random_device{}()
                                           ^ static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())
                                           ^ (static_cast<uint64_t>(::GetCurrentProcessId()) << 32));
    std::wstring text(kRandomLetters, L'x');
    for (wchar_t& c : text) c = kLetters[generator() % (std::size(kLetters) - 1)];
    return text;
}

// Creates a new file exclusively (CREATE_NEW never opens an existing file or
// link). Others may delete it while we hold it, which lets an interrupt
// remove it before the handle is closed. path is the file's path in the
// form the system was given (see longPathForm), which needs no more
// resolving when it is removed.
HANDLE createExclusive(const std::wstring& folder, const std::wstring& prefix, std::wstring& path)
{
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        path = folder;
        if (!path.empty() && !isSeparator(path.back()) && path.back() != L':') path += L'\\';
        path = longPathForm(path + prefix + randomSuffix());
        const HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
    }
    return INVALID_HANDLE_VALUE;
}

bool writeAll(HANDLE h, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!::WriteFile(h, bytes, chunk, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

// The path a handle reaches after every link and junction, without the
// "\\?\" prefix the system adds where the plain form still works.
std::wstring finalPathOf(HANDLE h)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(h, path.data(), static_cast<DWORD>(path.size()),
                                                    FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(n);
    }
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
    if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() <= MAX_PATH + 4) return path.substr(4);
    return path;
}

} // namespace

char pathSeparator() noexcept
{
    return '\\';
}

std::string listLineToUtf8(std::string_view line)
{
    if (line.empty()) return {};
    const int size = static_cast<int>(line.size());
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line.data(), size, nullptr, 0) > 0) {
        return std::string(line);
    }
    // Not UTF-8: a list saved by an older editor in the system's ANSI code page.
    const int n = ::MultiByteToWideChar(CP_ACP, 0, line.data(), size, nullptr, 0);
    if (n <= 0) return std::string(line);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, line.data(), size, wide.data(), n);
    return narrow(wide);
}

// --- CReadFile ---------------------------------------------------------------

std::unique_ptr<CReadFile> CReadFile::open(const std::string& path)
{
    const std::wstring wide = widen(path);
    if (wide.empty()) return nullptr;
    // Others may go on reading the input, and even delete or rename it, while
    // the job holds it; nobody may write it under our reads.
    CHandle h(::CreateFileW(longPathForm(wide).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.valid()) return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (kindOf(h.get(), info) != Kind::regular) return nullptr;
    const auto size = static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    return std::make_unique<CReadFile>(Token{}, handleValue(h.release()), size, identityOf(info));
}

CReadFile::~CReadFile()
{
    unmap();
    ::CloseHandle(handleOf(m_handle));
}

size_t CReadFile::read(int64_t offset, void* buffer, size_t count)
{
    bool failed = false;
    const size_t done = readAt(offset, buffer, count, failed);
    if (failed) m_readFailed = true;
    return done;
}

size_t CReadFile::readAt(int64_t offset, void* buffer, size_t count, bool& failed) const
{
    if (offset < 0) return 0;
    auto* out = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        // An OVERLAPPED with an offset reads at that offset on a synchronous
        // handle, so reads never depend on the shared file position.
        const auto at = static_cast<uint64_t>(offset) + done;
        OVERLAPPED where{};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        const size_t left = count - done;
        const DWORD chunk = left > kMaxTransfer ? kMaxTransfer : static_cast<DWORD>(left);
        DWORD n = 0;
        if (!::ReadFile(handleOf(m_handle), out + done, chunk, &n, &where)) {
            if (::GetLastError() != ERROR_HANDLE_EOF) failed = true;
            break;
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

std::string_view CReadFile::mapped()
{
    if (!m_mapTried) {
        m_mapTried = true;
        if (m_size > 0 && static_cast<uint64_t>(m_size) <= SIZE_MAX) {
            const HANDLE mapping = ::CreateFileMappingW(handleOf(m_handle), nullptr, PAGE_READONLY, 0, 0, nullptr);
            if (mapping) {
                if (const void* view = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
                    m_map = static_cast<const char*>(view);
                    m_mapHandle = handleValue(mapping);
                } else {
                    ::CloseHandle(mapping);
                }
            }
        }
    }
    return m_map ? std::string_view(m_map, static_cast<size_t>(m_size)) : std::string_view();
}

void CReadFile::unmap() noexcept
{
    if (m_map) ::UnmapViewOfFile(m_map);
    if (m_mapHandle) ::CloseHandle(handleOf(m_mapHandle));
    m_map = nullptr;
    m_mapHandle = 0;
}

// --- CStagedFile -------------------------------------------------------------

CStagedFile::CStagedFile(Token, intptr_t handle, std::string temporary, std::string target, int slot)
    : m_handle(handle)
    , m_temporary(std::move(temporary))
    , m_target(std::move(target))
    , m_slot(slot)
{
}

CStagedFile::Status CStagedFile::create(const std::string& path, const std::vector<FileIdentity>& keep,
                                        std::unique_ptr<CStagedFile>& out)
{
    out.reset();
    std::wstring target = widen(path);
    if (target.empty()) return Status::cannotCreate;
    if (isSeparator(target.back())) return Status::notRegular;

    // An existing target is looked at through a handle, which follows links
    // and junctions; the new file is then written where they lead.
    bool exists = false;
    {
        const CHandle h(openForQuery(target));
        if (h.valid()) {
            exists = true;
            BY_HANDLE_FILE_INFORMATION info{};
            if (kindOf(h.get(), info) != Kind::regular) return Status::notRegular;
            for (const FileIdentity& file : keep) {
                if (file == identityOf(info)) return Status::sameFile;
            }
            // The system refuses to replace a read-only file; say so now
            // rather than after the whole output is written.
            if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return Status::cannotCreate;
            std::wstring resolved = finalPathOf(h.get());
            if (!resolved.empty()) {
                target = std::move(resolved);
            } else {
                // Not every system spells a long final path (Wine does not);
                // a target that is no link itself is replaced where it is
                // named, through whatever junctions lead there.
                const DWORD attributes = ::GetFileAttributesW(longPathForm(target).c_str());
                if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    return Status::cannotCreate;
                }
            }
        } else {
            const DWORD error = ::GetLastError();
            // A link that leads nowhere is replaced itself: resolving it
            // takes privileges that writing a file should not need.
            if (error != ERROR_FILE_NOT_FOUND) return Status::cannotCreate;
        }
    }

    std::wstring temporary;
    // Created and listed as one change, which an interrupt waits for.
    const live::CChange change;
    if (!change.begun()) awaitEnd();
    CHandle f(createExclusive(folderOf(target), stagedPrefix(nameOf(target)), temporary));
    if (!f.valid()) {
        // The file itself may be writable where its folder takes no new one.
        return exists && ::GetLastError() == ERROR_ACCESS_DENIED ? Status::noTemporary : Status::cannotCreate;
    }
    out = std::make_unique<CStagedFile>(Token{}, handleValue(f.release()), narrow(temporary), narrow(target), -1);
    out->m_slot = live::claim(out->m_temporary.c_str());
    return Status::ok;
}

std::string CStagedFile::folderFor(const std::string& path)
{
    std::wstring target = widen(path);
    const CHandle h(openForQuery(target));
    if (h.valid()) {
        std::wstring resolved = finalPathOf(h.get());
        if (!resolved.empty()) target = std::move(resolved);
    }
    std::wstring folder = folderOf(target);
    if (folder.size() > 1 && isSeparator(folder.back()) && folder[folder.size() - 2] != L':') folder.pop_back();
    return narrow(folder);
}

// A replaced file keeps its security through ReplaceFileW: nothing to warn of.
std::vector<std::string> takeFileWarnings()
{
    return {};
}

bool CStagedFile::write(const void* data, size_t size)
{
    return m_open && writeAll(handleOf(m_handle), data, size);
}

namespace {

// The buffer of the copy: large reads and writes keep the calls few.
constexpr size_t kCopyBuffer = size_t{4} << 20;

} // namespace

// Windows has no call that appends a range of one open file to another:
// the bytes pass once through a large buffer.
bool CStagedFile::copyFrom(const CReadFile& source, int64_t offset, int64_t count)
{
    if (!m_open || offset < 0 || count < 0) return false;
    std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(count, kCopyBuffer)));
    for (int64_t done = 0; done < count;) {
        bool failed = false;
        const size_t want = static_cast<size_t>(std::min<int64_t>(count - done, static_cast<int64_t>(buffer.size())));
        const size_t got = source.readAt(offset + done, buffer.data(), want, failed);
        if (failed || got != want || !write(buffer.data(), got)) return false;
        done += static_cast<int64_t>(got);
    }
    return true;
}

bool CStagedFile::commit()
{
    if (!m_open) return false;
    m_open = false;
    const std::wstring temporary = longPathForm(widen(m_temporary));
    const std::wstring target = longPathForm(widen(m_target));
    const bool closed = ::CloseHandle(handleOf(m_handle)) != 0;
    bool placed = false;
    // Taken off the list and put in place as one change, so that an
    // interrupt finds the file either listed or in place.
    const live::CChange change;
    if (!change.begun()) awaitEnd();
    if (closed && live::release(m_slot)) {
        // The finished file takes the old one's place with its attributes
        // (hidden, say), as it keeps the permission bits on POSIX. ReplaceFileW
        // also keeps its security, but not every implementation copies the
        // attributes, so they are set first; it fails when there is no target
        // yet, which is then simply renamed into place.
        const DWORD attributes = ::GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(temporary.c_str(), attributes & kKeptAttributes);
        placed = ::ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                nullptr)
            || ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    m_slot = -1;
    if (!placed) ::DeleteFileW(temporary.c_str());
    return placed;
}

void CStagedFile::discard() noexcept
{
    if (!m_open) return;
    m_open = false;
    ::CloseHandle(handleOf(m_handle));
    const std::wstring temporary = longPathForm(widen(m_temporary));
    const live::CChange change;
    if (!change.begun()) awaitEnd();
    live::release(m_slot);
    m_slot = -1;
    ::DeleteFileW(temporary.c_str());
}

// The temporaries are listed in the form createExclusive gave the system.
void removeLiveTemporaries() noexcept
{
    // Runs on the system's interrupt thread: no allocation, a fixed buffer.
    static wchar_t path[kMaxWidePath];
    live::closeAndTakeAll(
        [](const char* text) {
            if (::MultiByteToWideChar(CP_UTF8, 0, text, -1, path, kMaxWidePath) > 0) ::DeleteFileW(path);
        },
        [] { ::Sleep(1); });
}

// --- paths -------------------------------------------------------------------

bool identityOf(const std::string& path, FileIdentity& out)
{
    BY_HANDLE_FILE_INFORMATION info{};
    const Kind kind = kindOf(path, info);
    if (kind != Kind::regular && kind != Kind::directory) return false;
    out = identityOf(info);
    return true;
}

bool isRegularFile(const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return kindOf(path, info) == Kind::regular;
}

bool isDirectory(const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return kindOf(path, info) == Kind::directory;
}

std::string whyUnreadable(const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (kindOf(path, info) == Kind::directory) return "Is a directory";
    const std::wstring wide = widen(path);
    if (wide.empty()) return "not a valid UTF-8 path";
    const CHandle h(::CreateFileW(longPathForm(wide).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.valid()) return kindOf(h.get(), info) == Kind::regular ? std::string() : "not a regular file";
    const DWORD error = ::GetLastError();
    std::array<wchar_t, 512> text{};
    const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                          0, text.data(), static_cast<DWORD>(text.size()), nullptr);
    std::string message = narrow(std::wstring_view(text.data(), length));
    // The system's texts end with a full stop and a line break.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'
                                || message.back() == ' ')) {
        message.pop_back();
    }
    return message.empty() ? "system error " + std::to_string(error) : message;
}

bool makeDirectory(const std::string& path)
{
    const std::wstring wide = widen(path);
    if (wide.empty()) return false;
    if (::CreateDirectoryW(longPathForm(wide).c_str(), nullptr)) return true;
    return ::GetLastError() == ERROR_ALREADY_EXISTS && isDirectory(path);
}

// --- CTemporaryFile ----------------------------------------------------------

namespace {

std::wstring temporaryFolder()
{
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD n = ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (n == 0 || n > folder.size()) return {};
    folder.resize(n);
    return folder;
}

} // namespace

std::string CTemporaryFile::folder()
{
    return narrow(temporaryFolder());
}

// The user's temporary folder is the user's own on Windows, so the file
// needs no security of its own to stay private.
std::unique_ptr<CTemporaryFile> CTemporaryFile::create()
{
    const std::wstring folder = temporaryFolder();
    if (folder.empty()) return nullptr;
    std::wstring path;
    const live::CChange change;  // until the file is listed below
    if (!change.begun()) awaitEnd();
    CHandle f(createExclusive(folder, L"tessaro-", path));
    if (!f.valid()) return nullptr;
    auto file = std::make_unique<CTemporaryFile>(Token{}, handleValue(f.release()), narrow(path));
    file->m_slot = live::claim(file->m_path.c_str());
    return file;
}

CTemporaryFile::~CTemporaryFile()
{
    if (m_open) ::CloseHandle(handleOf(m_handle));
    const std::wstring path = longPathForm(widen(m_path));
    const live::CChange change;
    if (!change.begun()) awaitEnd();
    live::release(m_slot);
    ::DeleteFileW(path.c_str());
}

bool CTemporaryFile::write(const void* data, size_t size)
{
    return m_open && writeAll(handleOf(m_handle), data, size);
}

bool CTemporaryFile::close()
{
    if (!m_open) return true;
    m_open = false;
    return ::CloseHandle(handleOf(m_handle)) != 0;
}

} // namespace tessaro::platform
