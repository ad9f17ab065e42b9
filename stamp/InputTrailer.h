#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

class CPdfXref;
class CRawObjectSource;
class CStampSeed;

// The input's newest trailer dictionary as the file writes it: values the
// output keeps (the first element of /ID, /Encrypt) are copied byte for byte,
// since strings may hold bytes the parsed values cut off (an /ID with a zero
// byte), and the form of the newest section, which an appended section takes.
class CInputTrailer {
public:
    enum class Form {
        table,    // "xref" ... "trailer" << >>
        stream,   // a cross-reference stream, whose dictionary is the trailer
        unknown,  // a rebuilt table, or a section the file does not show as written
    };
    // Bytes of the file read to find a trailer: a trailer dictionary, or the
    // head of a cross-reference stream, is a few hundred bytes.
    static constexpr size_t kMaxTrailerBytes = 64 << 10;
    // Bytes of an /ID element made here: the size of the MD5 digests that
    // other writers give.
    static constexpr size_t kIdBytes = 16;

    CInputTrailer(CRawObjectSource& raw, CPdfXref& xref);

    Form form() const noexcept { return m_form; }
    // A table whose trailer also points to a cross-reference stream (/XRefStm).
    bool hybrid() const { return m_form == Form::table && value("XRefStm").has_value(); }
    // The newest section's offset, counted from the header.
    int64_t offset() const noexcept { return m_offset; }
    // The dictionary's text, or empty when it was not found.
    const std::string& text() const noexcept { return m_text; }
    // The raw text of key's value in the dictionary.
    std::optional<std::string> value(std::string_view key) const;
    // The /ID array the output's trailer gives (empty: none). For a file
    // encrypted with a revision before AES-256, whose key is made from the
    // first element (or from nothing where there is none), the input's own
    // as readers read it, so that the output opens with the same passwords.
    // Otherwise the input's first element unchanged and a new second one,
    // or a fresh pair (both alike, as for a file written the first time)
    // when the input has none.
    std::string outputId(CStampSeed& seed) const;

private:
    void readTable(CRawObjectSource& raw);
    void readStream(CRawObjectSource& raw);

    Form m_form = Form::unknown;
    int64_t m_offset = 0;
    std::string m_text;  // the dictionary, from "<<" through ">>"
    // The input's /ID as written: an array copied byte for byte, or else the
    // strings readers take (an indirect array, a trailer not found as
    // written) in hex; empty when there is none.
    std::string keptId() const;

    // The trailer's /ID strings as the reader took them, for an /ID not
    // found as written (an indirect one, a rebuilt table).
    std::optional<std::vector<std::string>> m_parsedIds;
    // The file key is made from the first /ID element.
    bool m_idMakesKey = false;
};

} // namespace tessaro
