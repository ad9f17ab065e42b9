#pragma once

#include <string>

namespace tessaro {

// The one exception type of the reader and the stamping engine. Its message is
// the text a caller finally sees, so it is kept byte for byte as thrown; its
// kind says what went wrong without reading that text, for callers that word
// their own messages or count failures.
class CPdfException {
public:
    enum class Kind {
        unreadable,   // an input or the picture cannot be opened or read
        notPdf,       // the input has no PDF header and could not be read as one
        damaged,      // the input is a PDF whose structure cannot be used
        password,     // the input needs a password, or the one given is wrong
        unsupported,  // the input uses something this engine does not handle
        output,       // the output cannot be made or written
        internal,     // anything else
    };

    explicit CPdfException(std::string message, Kind kind = Kind::damaged)
        : m_message(std::move(message)), m_kind(kind) {}
    CPdfException(const CPdfException&) = default;
    CPdfException& operator=(const CPdfException&) = default;
    virtual ~CPdfException() = default;

    virtual const std::string& message() const noexcept { return m_message; }
    Kind kind() const noexcept { return m_kind; }

private:
    std::string m_message;
    Kind m_kind;
};

} // namespace tessaro
