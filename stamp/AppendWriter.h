#pragma once

#include "stamp/OutputWriter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessaro {

// The output as an update appended to the input: the input's bytes
// unchanged, then the objects written, then one cross-reference section of
// the form the input's newest one has, whose trailer leads back to it
// (/Prev). Signatures over the input's bytes stay valid, and every reader
// takes the newest section's objects.
class CAppendWriter : public COutputWriter {
public:
    enum class Form {
        table,   // "xref" lines and a trailer
        stream,  // a cross-reference stream object
    };

    // prev is the input's newest section and namedSize one past the highest
    // number the input's sections name.
    CAppendWriter(COutputFile& out, Form form, int64_t prev, int64_t namedSize)
        : COutputWriter(out), m_form(form), m_prev(prev), m_namedSize(namedSize) {}

    // Copies the whole input, bytes before its header too; the new section's
    // offsets count from the header, as the input's do.
    void begin(CRawObjectSource& input, const XrefTable& entries) override;
    void finish(const XrefTable& entries, const OutputTrailer& trailer) override;

private:
    // Runs [first, end) of the numbers written.
    std::vector<std::pair<size_t, size_t>> writtenRuns() const;
    // One past the highest number in use: the input's or ours.
    int64_t size() const;
    void writeTable(const XrefTable& entries, const OutputTrailer& trailer);
    void writeStream(const XrefTable& entries, const OutputTrailer& trailer);

    Form m_form;
    int64_t m_prev;
    int64_t m_namedSize;
};

} // namespace tessaro
