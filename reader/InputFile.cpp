#include "reader/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaro {

std::shared_ptr<CInputFile> CInputFile::open(const std::string& path)
{
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused just after.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_shared<CInputFile>(Token{}, fd, static_cast<int64_t>(st.st_size),
                                        static_cast<uint64_t>(st.st_dev),
                                        static_cast<uint64_t>(st.st_ino));
}

CInputFile::~CInputFile()
{
    ::close(m_fd);
}

size_t CInputFile::read(int64_t offset, void* buffer, size_t count) const
{
    if (offset < 0) return 0;
    size_t done = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (done < count) {
        const ssize_t n = ::pread(m_fd, out + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            m_readFailed = true;
            break;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool CInputFile::readExact(int64_t offset, void* buffer, size_t count) const
{
    return read(offset, buffer, count) == count;
}

} // namespace tessaro
