#pragma once

#include "platform/FileSystem.h"
#include "reader/ByteBuffer.h"
#include "reader/Limits.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaro {

// A regular file opened read-only, read by absolute offset. Every stream of a
// document shares one of these, so reads never depend on a shared file
// position. Directories, devices and pipes are refused at open: reading them
// would fail later or block for ever.
class CInputFile {
public:
    // Null when the path cannot be opened or is not a regular file.
    static std::shared_ptr<CInputFile> open(const std::string& path);

    CInputFile(const CInputFile&) = delete;
    CInputFile& operator=(const CInputFile&) = delete;
    ~CInputFile();

    // Reads up to count bytes at offset; returns how many came in (0 at or
    // past the end, or on a read error, which readFailed() then reports).
    size_t read(int64_t offset, void* buffer, size_t count) const;
    // Reads exactly count bytes or reports false.
    bool readExact(int64_t offset, void* buffer, size_t count) const;
    // A read that another thread may make while this one reads: it goes past
    // the block cache and reports a read error in failed, not in readFailed().
    size_t readShared(int64_t offset, void* buffer, size_t count, bool& failed) const;
    int64_t size() const noexcept { return m_size; }
    bool readFailed() const noexcept { return m_readFailed; }

    // The system's file under the cache, for a copy the system makes itself.
    const platform::CReadFile& systemFile() const noexcept { return *m_file; }
    // Identity of the file, to tell whether another path names it.
    platform::FileIdentity identity() const noexcept { return m_file->identity(); }

private:
    struct Token {};

public:
    CInputFile(Token, std::unique_ptr<platform::CReadFile> file);

private:
    // Parsing reads small pieces all over the file (an object here, its
    // /Length there): blocks of it are kept, so most reads cost no system call.
    static constexpr size_t kBlockSize = fuzzableLimit<size_t>(64 * 1024, 4096);
    static constexpr size_t kBlocks = 8;
    struct Block {
        int64_t index = -1;  // offset / kBlockSize; -1 when empty
        uint64_t lastUse = 0;
        CByteBuffer bytes;  // filled by each read, so never zeroed first
    };

    size_t readDirect(int64_t offset, void* buffer, size_t count) const;
    const Block* block(int64_t index) const;

    std::unique_ptr<platform::CReadFile> m_file;
    int64_t m_size;
    mutable bool m_readFailed = false;
    mutable std::vector<Block> m_blocks;
    mutable uint64_t m_uses = 0;
};

} // namespace tessaro
