// The least work any stamper does that reads every page's content: copy the
// input's bytes to the output and inflate each page's content streams once.
// It uses the project's reader only to find where those streams lie, then
// times the copy and the inflating, on as many threads as asked, with
// libdeflate (the fastest whole-buffer inflater Debian ships), so that the
// bench can tell pdftessaro's own costs from this floor.
//
//   floor IN OUT [--threads N]

#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfDocument.h"
#include "reader/PdfException.h"
#include "stamp/PageTree.h"

#include <libdeflate.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

using tessaro::CPdfObject;

// cat's own buffer size on Linux: large enough that system calls cost nothing
// beside the copying, small enough to stay in the cache.
constexpr size_t kCopyChunk = 128 * 1024;
// A content stream rarely inflates to more than a few times its size; the
// buffer starts there and doubles as needed.
constexpr size_t kFirstOutputBytes = 256 * 1024;
// No real page's content inflates past this: a stream that would is damaged
// or a bomb, and the floor refuses it rather than take the machine's memory.
constexpr size_t kMaxOutputBytes = size_t{1} << 31;
// More threads than this is a typing error, not a machine.
constexpr unsigned kMaxThreads = 1024;

// Where one FlateDecode content stream's bytes lie in the file.
struct Extent {
    int64_t start = 0;
    int64_t length = 0;
};

struct Found {
    std::vector<Extent> streams;
    int64_t otherStreams = 0;  // not a plain FlateDecode layer: no filter, a predictor, a cipher
};

class CFile {
public:
    CFile(const char* path, int flags) : m_fd(::open(path, flags | O_CLOEXEC, 0666)) {}
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    ~CFile()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool opened() const noexcept { return m_fd >= 0; }
    int fd() const noexcept { return m_fd; }

private:
    int m_fd;
};

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor(d); }
};
using Decompressor = std::unique_ptr<libdeflate_decompressor, DecompressorFree>;

uint64_t streamKey(const CPdfObject& reference)
{
    return (uint64_t{static_cast<uint32_t>(reference.objectNumber())} << 32)
        | static_cast<uint32_t>(reference.generation());
}

// Every page's content streams, each stream object once, found the way the
// stamper finds them: the page tree's pages, their /Contents.
Found findContentStreams(const std::string& path)
{
    tessaro::CPdfDocument document;
    document.open(path);
    tessaro::CPdfXref& xref = document.xref();
    tessaro::CPageTree tree(xref);
    tree.load(xref.rootNum, xref.rootGen);

    Found found;
    std::unordered_set<uint64_t> seen;
    auto add = [&](const CPdfObject& reference) {
        if (reference.kind() != tessaro::kindReference || !seen.insert(streamKey(reference)).second) return;
        const CPdfObject value = reference.resolve(&xref);
        if (value.kind() != tessaro::kindStream) return;
        const std::optional<tessaro::RawExtent> extent = value.stream()->rawExtent();
        if (extent && extent->deflated && extent->cipher == tessaro::StreamCipher::none) {
            found.streams.push_back(Extent{extent->start, extent->length});
        } else {
            ++found.otherStreams;
        }
    };
    for (const tessaro::PageEntry& row : tree.pageTable) {
        const CPdfObject page = xref.fetchObject(row.objectNumber, tree.generationOf(row.objectNumber));
        const tessaro::CPdfDict* dict = page.dictionary();
        if (!dict) continue;
        const CPdfObject contents = dict->getUnresolved("Contents");
        if (contents.kind() == tessaro::kindReference
            && !xref.isArrayObject(contents.objectNumber(), contents.generation())) {
            add(contents);
        } else if (const CPdfObject array = contents.resolve(&xref); const tessaro::CPdfArray* parts = array.array()) {
            for (int32_t i = 0; i < parts->count(); ++i) add(parts->element(i));
        }
    }
    return found;
}

// What one thread inflated, or why it stopped.
struct ThreadResult {
    int64_t compressed = 0;
    int64_t inflated = 0;
    std::string failure;
};

// Takes streams by the shared index until none is left; each inflated into
// the thread's own buffer, which only grows.
void inflateStreams(int fd, const std::vector<Extent>& streams, std::atomic<size_t>& next, ThreadResult& result)
{
    const Decompressor decompressor(libdeflate_alloc_decompressor());
    if (!decompressor) {
        result.failure = "no memory for a decompressor";
        return;
    }
    std::vector<unsigned char> in;
    std::vector<unsigned char> out(kFirstOutputBytes);
    for (size_t index; (index = next.fetch_add(1, std::memory_order_relaxed)) < streams.size();) {
        const Extent& extent = streams[index];
        in.resize(static_cast<size_t>(extent.length));
        for (size_t got = 0; got < in.size();) {
            const ssize_t n = ::pread(fd, in.data() + got, in.size() - got, extent.start + static_cast<int64_t>(got));
            if (n <= 0) {
                result.failure = "cannot read the stream at offset " + std::to_string(extent.start);
                return;
            }
            got += static_cast<size_t>(n);
        }
        for (;;) {
            size_t produced = 0;
            const libdeflate_result status = libdeflate_zlib_decompress(decompressor.get(), in.data(), in.size(),
                                                                        out.data(), out.size(), &produced);
            if (status == LIBDEFLATE_SUCCESS) {
                result.compressed += extent.length;
                result.inflated += static_cast<int64_t>(produced);
                break;
            }
            if (status != LIBDEFLATE_INSUFFICIENT_SPACE || out.size() >= kMaxOutputBytes) {
                result.failure = "the stream at offset " + std::to_string(extent.start) + " does not inflate";
                return;
            }
            out.resize(std::min(out.size() * 2, kMaxOutputBytes));
        }
    }
}

// The copy `cat IN > OUT` makes: read and write in cat's chunks.
bool copyFile(int from, int to, std::string& failure)
{
    std::vector<unsigned char> chunk(kCopyChunk);
    for (;;) {
        const ssize_t got = ::read(from, chunk.data(), chunk.size());
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            failure = std::string("cannot read the input: ") + std::strerror(errno);
            return false;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t n = ::write(to, chunk.data() + put, static_cast<size_t>(got - put));
            if (n < 0) {
                if (errno == EINTR) continue;
                failure = std::string("cannot write the output: ") + std::strerror(errno);
                return false;
            }
            put += n;
        }
    }
}

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int usage()
{
    std::fputs("usage: floor IN OUT [--threads N]\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> positional;
    unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--threads" && i + 1 < argc) {
            const std::string value = argv[++i];
            char* end = nullptr;
            const unsigned long n = std::strtoul(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || n == 0 || n > kMaxThreads) return usage();
            threads = static_cast<unsigned>(n);
        } else if (arg.starts_with("-") && arg != "-") {
            return usage();
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 2) return usage();
    const std::string inPath(positional[0]);
    const std::string outPath(positional[1]);

    Found found;
    try {
        found = findContentStreams(inPath);
    } catch (const tessaro::CPdfException& e) {
        std::fprintf(stderr, "floor: %s: %s\n", inPath.c_str(), e.message().c_str());
        return 1;
    }
    const CFile in(inPath.c_str(), O_RDONLY);
    const CFile out(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    if (!in.opened() || !out.opened()) {
        std::fprintf(stderr, "floor: cannot open %s: %s\n", (in.opened() ? outPath : inPath).c_str(), std::strerror(errno));
        return 1;
    }

    // Timed from here: the copy and the inflating, nothing of the finding.
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    std::atomic<size_t> next{0};
    std::vector<ThreadResult> results(threads);
    std::string copyFailure;
    bool copied = false;
    {
        std::vector<std::jthread> helpers;
        helpers.reserve(threads - 1);
        for (unsigned t = 1; t < threads; ++t) {
            helpers.emplace_back([&, t] { inflateStreams(in.fd(), found.streams, next, results[t]); });
        }
        // This thread copies first and then takes its share of the streams,
        // so that N threads are N processors' work, the copy included.
        copied = copyFile(in.fd(), out.fd(), copyFailure);
        if (copied) inflateStreams(in.fd(), found.streams, next, results[0]);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = cpuSeconds() - cpuStart;

    if (!copied) {
        std::fprintf(stderr, "floor: %s\n", copyFailure.c_str());
        return 1;
    }
    int64_t compressed = 0, inflated = 0;
    for (const ThreadResult& result : results) {
        if (!result.failure.empty()) {
            std::fprintf(stderr, "floor: %s: %s\n", inPath.c_str(), result.failure.c_str());
            return 1;
        }
        compressed += result.compressed;
        inflated += result.inflated;
    }
    std::string others;
    if (found.otherStreams > 0) {
        others = ", " + std::to_string(found.otherStreams) + " other content streams left out";
    }
    std::printf("floor: %zu streams, %.1f MB compressed, %.1f MB inflated, %.3f s wall, %.3f s CPU, %u thread%s%s\n",
                found.streams.size(), static_cast<double>(compressed) / 1e6, static_cast<double>(inflated) / 1e6, wall,
                cpu, threads, threads == 1 ? "" : "s", others.c_str());
    return 0;
}
