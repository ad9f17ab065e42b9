#include "platform/FileSystem.h"
#include "platform/LiveTemporaries.h"
#include "platform/StagedName.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#if defined(__linux__)
#include <sys/sendfile.h>
#endif
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tessaro::platform {

namespace {

// Links followed from the output path before it counts as a loop (the
// system's own limit for path resolution is 40).
constexpr int kMaxLinkHops = 40;
// Names tried for a temporary file before giving up: a clash means another
// file of that random name exists, which is rare.
constexpr int kMaxNameTries = 100;
// Warnings kept for a thread that never asks for them (a program using the
// engine without the command): the oldest go first.
constexpr size_t kMaxKeptWarnings = 16;
// A staged output starts as 0666 less the umask, as any new file would; a
// temporary file of the process's own holds the user's document, so only
// the user may read it.
constexpr mode_t kStagedMode = 0666;
constexpr mode_t kPrivateMode = 0600;

thread_local std::vector<std::string> t_fileWarnings;


int fd(intptr_t handle)
{
    return static_cast<int>(handle);
}

FileIdentity identityOf(const struct stat& st)
{
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The system refuses to follow a link in a sticky folder that anyone may
// write to (/tmp) unless the link is the follower's or the folder owner's:
// another user could plant one there to aim a privileged write at any file.
// Links resolved here rather than by the system need the same rule.
bool plantedByAnother(const std::string& link, const struct stat& linkStat)
{
    struct stat folder {};
    if (::stat(folderOf(link).c_str(), &folder) != 0) return false;
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return shared && linkStat.st_uid != ::geteuid() && linkStat.st_uid != folder.st_uid;
}

// Follows symbolic links from path to the file they lead to, which need not
// exist yet. Empty on a loop or an unreadable link; foreign is set when a
// link is refused by the rule above.
std::string followLinks(std::string path, bool& foreign)
{
    foreign = false;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        if (plantedByAnother(path, st)) {
            foreign = true;
            return {};
        }
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<size_t>(n) >= target.size()) return {};
        target.resize(static_cast<size_t>(n));
        path = target[0] == '/' ? target : folderOf(path) + "/" + target;
    }
    return {};
}

std::string randomSuffix()
{
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator(std::random_device{}()
                                           ^ static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string text(kRandomLetters, 'x');
    for (char& c : text) c = kLetters[generator() % (sizeof(kLetters) - 1)];
    return text;
}

// Interrupts held back on this thread while alive: a temporary created and
// not yet listed for removal would outlive an interrupt that came between
// the two; held, the interrupt arrives once the file is listed.
class InterruptsHeld {
public:
    InterruptsHeld()
    {
        sigset_t interrupts;
        sigemptyset(&interrupts);
        for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&interrupts, signalNumber);
        m_held = ::pthread_sigmask(SIG_BLOCK, &interrupts, &m_before) == 0;
    }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;
    ~InterruptsHeld()
    {
        if (m_held) ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
    }

private:
    sigset_t m_before{};
    bool m_held = false;
};

// An interrupt has begun removing the temporaries and ends the process:
// this thread, whose interrupts are held, waits for that.
[[noreturn]] void awaitEnd() noexcept
{
    for (;;) ::pause();
}

// Opens a new file exclusively; never follows a link at the last component.
int createExclusive(const std::string& folder, const std::string& prefix, mode_t mode, std::string& path)
{
    for (int attempt = 0; attempt < kMaxNameTries; ++attempt) {
        path = folder + "/" + prefix + randomSuffix();
        const int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
        if (f >= 0 || errno != EEXIST) return f;
    }
    return -1;
}

bool writeAll(int f, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(f, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Gives the new file f the owner and group of the file it replaces (old);
// a process without the right to give files away keeps at least the group
// where it can. Empty, or the warning to give.
std::string keepOwner(int f, const struct stat& old, const std::string& shownPath)
{
    struct stat mine {};
    if (::fstat(f, &mine) != 0) return {};
    if (mine.st_uid == old.st_uid && mine.st_gid == old.st_gid) return {};
    if (::fchown(f, old.st_uid, old.st_gid) == 0) return {};
    if (mine.st_gid != old.st_gid) {
        [[maybe_unused]] const int ignored = ::fchown(f, static_cast<uid_t>(-1), old.st_gid);
    }
    return "warning: '" + shownPath + "' could not keep its owner (user " + std::to_string(old.st_uid) + ", group "
         + std::to_string(old.st_gid) + "): the new file belongs to the user who ran this";
}

} // namespace

char pathSeparator() noexcept
{
    return '/';
}

// --- CReadFile ---------------------------------------------------------------

std::unique_ptr<CReadFile> CReadFile::open(const std::string& path)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused just after.
    const int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (f < 0) return nullptr;
    struct stat st {};
    if (::fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(f);
        return nullptr;
    }
    return std::make_unique<CReadFile>(Token{}, f, static_cast<int64_t>(st.st_size), identityOf(st));
}

CReadFile::~CReadFile()
{
    unmap();
    ::close(fd(m_handle));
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
        const ssize_t n = ::pread(fd(m_handle), out + done, count - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

std::string_view CReadFile::mapped()
{
    if (!m_mapTried) {
        m_mapTried = true;
        if (m_size > 0 && static_cast<uint64_t>(m_size) <= SIZE_MAX) {
            void* p = ::mmap(nullptr, static_cast<size_t>(m_size), PROT_READ, MAP_PRIVATE, fd(m_handle), 0);
            if (p != MAP_FAILED) {
                m_map = static_cast<const char*>(p);
                ::madvise(p, static_cast<size_t>(m_size), MADV_SEQUENTIAL);
            }
        }
    }
    return m_map ? std::string_view(m_map, static_cast<size_t>(m_size)) : std::string_view();
}

void CReadFile::unmap() noexcept
{
    if (m_map) ::munmap(const_cast<char*>(m_map), static_cast<size_t>(m_size));
    m_map = nullptr;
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
    if (path.empty()) return Status::cannotCreate;
    bool foreign = false;
    const std::string target = followLinks(path, foreign);
    if (foreign) return Status::foreignLink;
    if (target.empty()) return Status::cannotCreate;
    if (!target.empty() && target.back() == '/') return Status::notRegular;

    struct stat st {};
    bool exists = false;
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return Status::notRegular;
        for (const FileIdentity& file : keep) {
            if (file == identityOf(st)) return Status::sameFile;
        }
        exists = true;
    } else if (errno != ENOENT) {
        return Status::cannotCreate;
    }

    std::string temporary;
    // Until the temporary is listed below: an interrupt on another thread
    // waits for the change, and none comes on this one.
    const InterruptsHeld held;
    const live::CChange change;
    if (!change.begun()) awaitEnd();
    const int f = createExclusive(folderOf(target), stagedPrefix(nameOf(target)), kStagedMode, temporary);
    if (f < 0) {
        // The user may well be able to write the file itself and not know
        // that the output is made beside it first.
        const bool folderRefused = errno == EACCES || errno == EPERM;
        return exists && folderRefused && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0
            ? Status::noTemporary
            : Status::cannotCreate;
    }
    // The finished file takes the place of the old one with its owner and
    // permission bits (changing the owner first, as that clears the set-id
    // bits); a new file gets the usual ones (0666 less the umask).
    std::string ownerWarning;
    if (exists) {
        ownerWarning = keepOwner(f, st, path);
        [[maybe_unused]] const int ignored = ::fchmod(f, st.st_mode & 07777);
    }
    out = std::make_unique<CStagedFile>(Token{}, f, std::move(temporary), target, -1);
    out->m_slot = live::claim(out->m_temporary.c_str());
    out->m_ownerWarning = std::move(ownerWarning);
    return Status::ok;
}

std::string CStagedFile::folderFor(const std::string& path)
{
    bool foreign = false;
    const std::string target = followLinks(path, foreign);
    return folderOf(target.empty() ? path : target);
}

bool CStagedFile::write(const void* data, size_t size)
{
    return m_open && writeAll(fd(m_handle), data, size);
}

namespace {

// One call of the kernel's copy moves at most this much: a signal is not
// held off for long, and the count fits the calls' types everywhere.
constexpr int64_t kKernelCopyStep = int64_t{1} << 30;
// The buffer of a copy through memory.
constexpr size_t kCopyBuffer = size_t{4} << 20;

} // namespace

bool CStagedFile::copyFrom(const CReadFile& source, int64_t offset, int64_t count)
{
    if (!m_open || offset < 0 || count < 0) return false;
    int64_t done = 0;
#if defined(__linux__)
    // The kernel moves the bytes (sharing extents where the filesystem can);
    // across filesystems or on an old kernel copy_file_range refuses, and
    // sendfile, then memory, takes over where it stopped.
    const int in = fd(source.m_handle);
    const int out = fd(m_handle);
    for (bool usable = true; usable && done < count;) {
        off_t from = static_cast<off_t>(offset + done);
        const ssize_t n = ::copy_file_range(in, &from, out, nullptr, static_cast<size_t>(std::min(count - done, kKernelCopyStep)), 0);
        if (n > 0) done += n;
        else if (n == 0) return false;  // the source ended first
        else if (errno != EINTR) usable = false;
    }
    for (bool usable = true; usable && done < count;) {
        off_t from = static_cast<off_t>(offset + done);
        const ssize_t n = ::sendfile(out, in, &from, static_cast<size_t>(std::min(count - done, kKernelCopyStep)));
        if (n > 0) done += n;
        else if (n == 0) return false;
        else if (errno != EINTR) usable = false;
    }
#endif
    std::vector<char> buffer(static_cast<size_t>(std::min<int64_t>(count - done, kCopyBuffer)));
    while (done < count) {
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
    const bool closed = ::close(fd(m_handle)) == 0;
    // Taken off the list and renamed as one change, so that an interrupt
    // finds the file either listed or in place.
    const InterruptsHeld held;
    const live::CChange change;
    if (!change.begun()) awaitEnd();
    if (!closed || !live::release(m_slot) || ::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        ::unlink(m_temporary.c_str());
        m_slot = -1;
        return false;
    }
    m_slot = -1;
    if (!m_ownerWarning.empty()) {
        if (t_fileWarnings.size() >= kMaxKeptWarnings) t_fileWarnings.erase(t_fileWarnings.begin());
        t_fileWarnings.push_back(std::move(m_ownerWarning));
    }
    return true;
}

std::vector<std::string> takeFileWarnings()
{
    return std::exchange(t_fileWarnings, {});
}

void CStagedFile::discard() noexcept
{
    if (!m_open) return;
    m_open = false;
    ::close(fd(m_handle));
    const InterruptsHeld held;
    const live::CChange change;
    if (!change.begun()) awaitEnd();
    live::release(m_slot);
    m_slot = -1;
    ::unlink(m_temporary.c_str());
}

void removeLiveTemporaries() noexcept
{
    constexpr timespec kPause{0, 1000000};  // a millisecond between looks at the changes under way
    live::closeAndTakeAll([](const char* path) { ::unlink(path); }, [&] { ::nanosleep(&kPause, nullptr); });
}

// --- paths -------------------------------------------------------------------

bool identityOf(const std::string& path, FileIdentity& out)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
    out = identityOf(st);
    return true;
}

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string whyUnreadable(const std::string& path)
{
    const int f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (f < 0) return std::generic_category().message(errno);
    struct stat st {};
    const int statError = ::fstat(f, &st) == 0 ? 0 : errno;
    ::close(f);
    if (statError != 0) return std::generic_category().message(statError);
    if (S_ISDIR(st.st_mode)) return std::generic_category().message(EISDIR);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return {};
}

bool makeDirectory(const std::string& path)
{
    if (path.empty()) return false;
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    return errno == EEXIST && isDirectory(path);
}

std::string listLineToUtf8(std::string_view line)
{
    return std::string(line);
}

// --- CTemporaryFile ----------------------------------------------------------

std::string CTemporaryFile::folder()
{
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

std::unique_ptr<CTemporaryFile> CTemporaryFile::create()
{
    std::string path;
    const InterruptsHeld held;  // until the file is listed below
    const live::CChange change;
    if (!change.begun()) awaitEnd();
    const int f = createExclusive(folder(), "tessaro-", kPrivateMode, path);
    if (f < 0) return nullptr;
    auto file = std::make_unique<CTemporaryFile>(Token{}, f, std::move(path));
    file->m_slot = live::claim(file->m_path.c_str());
    return file;
}

CTemporaryFile::~CTemporaryFile()
{
    if (m_open) ::close(fd(m_handle));
    const InterruptsHeld held;
    const live::CChange change;
    if (!change.begun()) awaitEnd();
    live::release(m_slot);
    ::unlink(m_path.c_str());
}

bool CTemporaryFile::write(const void* data, size_t size)
{
    return m_open && writeAll(fd(m_handle), data, size);
}

bool CTemporaryFile::close()
{
    if (!m_open) return true;
    m_open = false;
    return ::close(fd(m_handle)) == 0;
}

} // namespace tessaro::platform
