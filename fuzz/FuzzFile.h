#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

// The fuzz input as a regular file in memory, so the code under test opens
// it by path exactly as it opens a real file.
class CFuzzFile {
public:
    explicit CFuzzFile(const char* name) : m_fd(memfd_create(name, MFD_CLOEXEC))
    {
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~CFuzzFile() { close(m_fd); }
    CFuzzFile(const CFuzzFile&) = delete;
    CFuzzFile& operator=(const CFuzzFile&) = delete;

    const std::string& write(const uint8_t* data, size_t size)
    {
        if (ftruncate(m_fd, 0) != 0) abort();
        for (size_t done = 0; done < size;) {
            const ssize_t n = pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) abort();
            done += static_cast<size_t>(n);
        }
        return m_path;
    }

private:
    int m_fd;
    std::string m_path;
};
