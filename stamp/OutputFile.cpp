#include "stamp/OutputFile.h"

#include "reader/InputFile.h"
#include "reader/PdfException.h"

namespace tessaro {

namespace {

constexpr CPdfException::Kind kOutput = CPdfException::Kind::output;

} // namespace

void COutputFile::open(const std::string& path, const std::vector<platform::FileIdentity>& keep)
{
    abandon();
    using Status = platform::CStagedFile::Status;
    switch (platform::CStagedFile::create(path, keep, m_file)) {
    case Status::ok:
        break;
    case Status::sameFile:
        throw CPdfException("\nOutput file would overwrite an input of the job: '" + path + "'\n", kOutput);
    case Status::cannotCreate:
    case Status::notRegular:
        throw CPdfException("\nOutput file create error: '" + path + "'\n", kOutput);
    case Status::foreignLink:
        throw CPdfException("\nOutput file create error: '" + path
                            + "' (a link another user left in a shared folder: not followed)\n",
                            kOutput);
    case Status::noTemporary:
        // The file itself could be written: what fails is the temporary
        // file beside it, which the user does not see.
        throw CPdfException("\nOutput file create error: '" + path + "' (its folder '"
                            + platform::CStagedFile::folderFor(path)
                            + "' takes no temporary file, and the output is written to one first)\n",
                            kOutput);
    }
    m_path = path;
    m_position = 0;
    // Grown as it fills, up to its size: a small output never costs the
    // whole of it.
    m_buffer.clear();
}

void COutputFile::fail() const
{
    throw CPdfException("\nOutput file write error: '" + m_path + "'\n", kOutput);
}

void COutputFile::write(std::string_view bytes)
{
    if (!m_file) fail();
    // Subtracting from the limit cannot overflow, whereas adding a huge size to the position
    // could. A write that ends exactly at 9999999999 still passes.
    if (static_cast<int64_t>(bytes.size()) > kMaxOutputBytes - m_position) {
        throw CPdfException("\nOutput file would pass 9999999999 bytes: '" + m_path + "'\n", kOutput);
    }
    m_position += static_cast<int64_t>(bytes.size());
    // Waiting bytes must go out before a large block that skips the buffer. With 10 bytes waiting,
    // a block of kBufferSize takes the sum over the limit and flushes; with none waiting there is
    // no order to keep.
    if (m_buffer.size() + bytes.size() > kBufferSize) flush();
    if (bytes.size() >= kBufferSize) {
        writeThrough(bytes);  // a large object goes out as it is, without a copy
    } else {
        m_buffer.append(bytes);
    }
}

void COutputFile::copyFrom(const CInputFile& input, int64_t offset, int64_t count)
{
    if (!m_file) fail();
    if (count > kMaxOutputBytes - m_position) {
        throw CPdfException("\nOutput file would pass 9999999999 bytes: '" + m_path + "'\n");
    }
    // The copy bypasses the buffer, so earlier bytes must reach the file first.
    flush();
    if (!m_file->copyFrom(input.systemFile(), offset, count)) fail();
    m_position += count;
}

void COutputFile::writeThrough(std::string_view bytes)
{
    if (!m_file->write(bytes.data(), bytes.size())) fail();
}

void COutputFile::flush()
{
    writeThrough(m_buffer.view());
    m_buffer.clear();
}

void COutputFile::close()
{
    if (!m_file) return;
    flush();
    if (!m_file->commit()) {
        // m_path outlives this reset so that fail can still name the file.
        m_file.reset();
        fail();
    }
    m_file.reset();
    m_path.clear();
}

void COutputFile::abandon() noexcept
{
    m_file.reset();  // removes the temporary; the target is untouched
    m_path.clear();
    m_buffer.clear();
}

} // namespace tessaro
