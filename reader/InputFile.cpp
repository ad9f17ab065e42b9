/*
 * Serves reads by absolute offset, bounded by the size taken once at open. Small reads are copied
 * out of a few cached blocks, the least recently used being refilled when all are taken; large
 * ones go straight to the file. Reading changes the cache and the failure flag although the
 * methods are const, so a second thread must use readShared, which touches neither.
 */
#include "reader/InputFile.h"

#include <algorithm>

namespace tessaro {

std::shared_ptr<CInputFile> CInputFile::open(const std::string& path)
{
    std::unique_ptr<platform::CReadFile> file = platform::CReadFile::open(path);
    if (!file) return nullptr;
    return std::make_shared<CInputFile>(Token{}, std::move(file));
}

CInputFile::CInputFile(Token, std::unique_ptr<platform::CReadFile> file)
    : m_file(std::move(file))
    , m_size(m_file->size())
{
}

CInputFile::~CInputFile() = default;

size_t CInputFile::read(int64_t offset, void* buffer, size_t count) const
{
    if (offset < 0 || offset >= m_size) return 0;
    if (count >= kBlockSize) return readDirect(offset, buffer, count);
    auto* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count && offset + static_cast<int64_t>(done) < m_size) {
        const int64_t at = offset + static_cast<int64_t>(done);
        // With 64 KiB blocks, offset 70000 falls in block 1, at byte 4464.
        const Block* cached = block(at / static_cast<int64_t>(kBlockSize));
        if (!cached) return done + readDirect(at, out + done, count - done);
        const auto from = static_cast<size_t>(at % static_cast<int64_t>(kBlockSize));
        // A block is shorter than m_size implies when its read fell short; without this stop the
        // subtraction below could wrap or the loop never advance.
        if (from >= cached->bytes.size()) break;
        const size_t n = std::min(count - done, cached->bytes.size() - from);
        std::copy_n(cached->bytes.data() + from, n, out + done);
        done += n;
    }
    return done;
}

// The pointer holds only until the next call, which may refill that block or move the vector's
// elements.
const CInputFile::Block* CInputFile::block(int64_t index) const
{
    Block* oldest = nullptr;
    for (Block& b : m_blocks) {
        if (b.index == index) {
            b.lastUse = ++m_uses;
            return &b;
        }
        if (!oldest || b.lastUse < oldest->lastUse) oldest = &b;
    }
    if (m_blocks.size() < kBlocks) {
        m_blocks.emplace_back();
        oldest = &m_blocks.back();
    }
    // Never more than the file holds there: a small file costs no whole block.
    const int64_t start = index * static_cast<int64_t>(kBlockSize);
    const auto want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kBlockSize), m_size - start));
    oldest->bytes.resize(want);
    const size_t got = readDirect(start, oldest->bytes.data(), want);
    oldest->bytes.resize(got);
    // After a read of nothing the index is -1, which no request matches, so the next one tries the
    // file again.
    oldest->index = got > 0 ? index : -1;
    oldest->lastUse = ++m_uses;
    return got > 0 ? oldest : nullptr;
}

size_t CInputFile::readDirect(int64_t offset, void* buffer, size_t count) const
{
    const size_t got = m_file->read(offset, buffer, count);
    // Set but not cleared here, so one failure outlasts later good reads.
    if (m_file->readFailed()) m_readFailed = true;
    return got;
}

size_t CInputFile::readShared(int64_t offset, void* buffer, size_t count, bool& failed) const
{
    if (offset < 0 || offset >= m_size) return 0;
    return m_file->readAt(offset, buffer, count, failed);
}

bool CInputFile::readExact(int64_t offset, void* buffer, size_t count) const
{
    return read(offset, buffer, count) == count;
}

} // namespace tessaro
