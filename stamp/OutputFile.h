#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

class CInputFile;

// The output PDF, written front to back through a buffer. Every write, the
// flush and the close are checked: a failure throws CPdfException naming the
// path, so a short output is never reported as success.
class COutputFile {
public:
    // The cross-reference table gives each offset ten digits.
    static constexpr int64_t kMaxOutputBytes = 9'999'999'999;

    COutputFile() = default;
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;
    ~COutputFile() { abandon(); }

    // Opens (creating or emptying) path. Refuses, before anything is written
    // or emptied, a path that is not a regular file (a directory, a device, a
    // pipe) and one that names any of the files in keep, however spelt.
    // Throws CPdfException with the job's messages.
    void open(const std::string& path, const std::vector<const CInputFile*>& keep);
    void write(std::string_view bytes);
    void write(const void* data, size_t size) { write(std::string_view(static_cast<const char*>(data), size)); }
    int64_t position() const noexcept { return m_position; }
    bool isOpen() const noexcept { return m_fd >= 0; }
    // Flushes and closes; throws when either fails.
    void close();
    // Closes without flushing and deletes the file, if this object created or
    // emptied it and the path still names that file.
    void abandon() noexcept;

private:
    static constexpr size_t kBufferSize = 1 << 20;  // large writes keep system calls few

    void flush();
    void writeThrough(std::string_view bytes);
    [[noreturn]] void fail() const;

    int m_fd = -1;
    std::string m_path;
    uint64_t m_device = 0;
    uint64_t m_inode = 0;
    int64_t m_position = 0;
    std::string m_buffer;
};

} // namespace tessaro
