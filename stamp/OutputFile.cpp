#include "stamp/OutputFile.h"

#include "reader/InputFile.h"
#include "reader/PdfException.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaro {

namespace {

std::string createError(const std::string& path)
{
    return "\nOutput file create error: '" + path + "'\n";
}

} // namespace

void COutputFile::open(const std::string& path, const std::vector<const CInputFile*>& keep)
{
    abandon();
    // Not truncated at open: the checks below must pass first. O_NONBLOCK
    // keeps a FIFO from blocking; it is refused once opened.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) throw CPdfException(createError(path));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw CPdfException(createError(path));
    }
    for (const CInputFile* file : keep) {
        if (file && file->device() == static_cast<uint64_t>(st.st_dev) && file->inode() == static_cast<uint64_t>(st.st_ino)) {
            ::close(fd);
            throw CPdfException("\nOutput file would overwrite an input of the job: '" + path + "'\n");
        }
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        throw CPdfException(createError(path));
    }
    m_fd = fd;
    m_path = path;
    m_device = static_cast<uint64_t>(st.st_dev);
    m_inode = static_cast<uint64_t>(st.st_ino);
    m_position = 0;
    m_buffer.clear();
    m_buffer.reserve(kBufferSize);
}

void COutputFile::fail() const
{
    throw CPdfException("\nOutput file write error: '" + m_path + "'\n");
}

void COutputFile::write(std::string_view bytes)
{
    if (m_fd < 0) fail();
    if (static_cast<int64_t>(bytes.size()) > kMaxOutputBytes - m_position) {
        throw CPdfException("\nOutput file would pass 9999999999 bytes: '" + m_path + "'\n");
    }
    m_position += static_cast<int64_t>(bytes.size());
    if (m_buffer.size() + bytes.size() > kBufferSize) flush();
    if (bytes.size() >= kBufferSize) {
        writeThrough(bytes);  // a large object goes out as it is, without a copy
    } else {
        m_buffer.append(bytes);
    }
}

void COutputFile::writeThrough(std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail();
        done += static_cast<size_t>(n);
    }
}

void COutputFile::flush()
{
    writeThrough(m_buffer);
    m_buffer.clear();
}

void COutputFile::close()
{
    if (m_fd < 0) return;
    flush();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        m_fd = -2;  // closed, but the file is still ours to delete
        fail();
    }
    m_path.clear();
}

void COutputFile::abandon() noexcept
{
    if (m_fd == -1 && m_path.empty()) return;
    if (m_fd >= 0) {
        // Empty it first: should the path reach it through a link, the link
        // stays but no half-written bytes do.
        [[maybe_unused]] const int ignored = ::ftruncate(m_fd, 0);
        ::close(m_fd);
    }
    m_fd = -1;
    // Delete only the regular file this object opened, never whatever the
    // path may name by now.
    struct stat st {};
    if (!m_path.empty() && ::lstat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
        && static_cast<uint64_t>(st.st_dev) == m_device && static_cast<uint64_t>(st.st_ino) == m_inode) {
        ::unlink(m_path.c_str());
    }
    m_path.clear();
    m_buffer.clear();
}

} // namespace tessaro
