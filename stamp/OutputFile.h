#pragma once

#include "platform/FileSystem.h"
#include "reader/ByteBuffer.h"
#include "reader/Limits.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

class CInputFile;

// The output PDF, written front to back through a buffer into a new file
// beside the target, which takes the target's place only when the run has
// succeeded (close). Until then the path keeps what it held: a failed or
// interrupted run never leaves a half-written file, nor removes an older one.
// Every write, the flush and the close are checked: a failure throws
// CPdfException naming the path, so a short output is never reported as
// success.
class COutputFile {
public:
    // The cross-reference table gives each offset ten digits.
    static constexpr int64_t kMaxOutputBytes = 9'999'999'999;

    COutputFile() = default;
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;
    ~COutputFile() { abandon(); }

    // Starts the output for path. Refuses, before anything is written, a path
    // that is not a regular file (a directory, a device, a pipe) and one that
    // names any of the files in keep, however spelt, and a link another user
    // planted in a shared sticky folder. Throws CPdfException with the job's
    // messages.
    void open(const std::string& path, const std::vector<platform::FileIdentity>& keep);
    void write(std::string_view bytes);
    void write(const void* data, size_t size) { write(std::string_view(static_cast<const char*>(data), size)); }
    // Appends count bytes of input from offset, copied by the system where
    // it can (see platform::CStagedFile::copyFrom).
    void copyFrom(const CInputFile& input, int64_t offset, int64_t count);
    int64_t position() const noexcept { return m_position; }
    bool isOpen() const noexcept { return m_file != nullptr; }
    // Flushes and puts the file in place; throws when either fails.
    void close();
    // Drops what was written; the path keeps what it held before.
    void abandon() noexcept;

private:
    static constexpr size_t kBufferSize = fuzzableLimit<size_t>(1 << 20, 64 << 10);  // large writes keep system calls few

    void flush();
    void writeThrough(std::string_view bytes);
    [[noreturn]] void fail() const;

    std::unique_ptr<platform::CStagedFile> m_file;
    std::string m_path;
    int64_t m_position = 0;
    CByteBuffer m_buffer;
};

} // namespace tessaro
