#pragma once

#include "stamp/OutputWriter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaro {

// The output as an update appended to the input: the input's bytes
// unchanged, then the objects written, then one cross-reference section of
// the form the input's newest one has, whose trailer leads back to it
// (/Prev). Signatures over the input's bytes stay valid, and every reader
// takes the newest section's objects. An input whose own sections could
// not be used (a rebuilt table) gets a complete section instead, without
// /Prev: every object the rebuilt table found, where it found it, and the
// objects written; its bytes, and so its signatures, stay as they were.
class CAppendWriter : public COutputWriter {
public:
    enum class Form {
        table,   // "xref" lines and a trailer
        stream,  // a cross-reference stream object
    };

    // prev is the input's newest section (none: the section lists every
    // object of entries) and namedSize one past the highest number the
    // input's sections name.
    CAppendWriter(COutputFile& out, Form form, std::optional<int64_t> prev, int64_t namedSize)
        : COutputWriter(out), m_form(form), m_prev(prev), m_namedSize(namedSize) {}
    // The form of a section that lists every object: a stream when some are
    // held in object streams, which only a stream's rows can say.
    static Form completeForm(const XrefTable& entries);

    // Copies the whole input, bytes before its header too; the new section's
    // offsets count from the header, as the input's do.
    void begin(CRawObjectSource& input, const XrefTable& entries) override;
    void finish(const XrefTable& entries, const OutputTrailer& trailer) override;

private:
    // One row of the section: the type of a cross-reference stream's row
    // (0 free, 1 in the file, 2 in an object stream) and its two fields.
    struct Row {
        int type = 1;
        int64_t field = 0;       // offset, or the object stream's number
        int64_t generation = 0;  // or the index in the object stream
    };
    // The row of number n: an object written here, or for a complete
    // section the input's entry; nothing when the section leaves n out.
    std::optional<Row> rowOf(size_t n, const XrefTable& entries) const;
    // Runs [first, end) of the numbers the section lists.
    std::vector<std::pair<size_t, size_t>> listedRuns(const XrefTable& entries) const;
    // One past the highest number in use: the input's or ours.
    int64_t size(const XrefTable& entries) const;
    // The trailer's /Size, and /Prev when the section leads back.
    std::string sizeAndPrev(const XrefTable& entries) const;
    void writeTable(const XrefTable& entries, const OutputTrailer& trailer);
    void writeStream(const XrefTable& entries, const OutputTrailer& trailer);

    Form m_form;
    std::optional<int64_t> m_prev;
    int64_t m_namedSize;
};

} // namespace tessaro
