#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro {

// A password as the security handler hashes it. Callers hand over text as
// typed, which is UTF-8 on every system here, while the revisions before
// AES-256 hash PDFDocEncoding bytes and AES-256 hashes SASLprep-prepared
// UTF-8: the same letters reach the handler as the file's writer hashed them.
class CPdfPassword {
public:
    // The byte forms to try for a file of this revision, the standard's form
    // first and the password as given last, each once. Revisions 2 to 4: the
    // PDFDocEncoding bytes of a UTF-8 password, when every character has
    // one. Revisions 5 and 6: SASLprep's mapping (non-ASCII spaces to a
    // space, the characters it maps to nothing removed). A password that is
    // not UTF-8 is only tried as given, as is one the standard's form leaves
    // unchanged (ASCII).
    static std::vector<std::string> forms(std::string_view given, int32_t revision);

    // The PDFDocEncoding bytes of UTF-8 text, or nothing when it is not
    // valid UTF-8 or holds a character PDFDocEncoding lacks.
    static std::optional<std::string> pdfDocEncoded(std::string_view utf8);
    // The text after SASLprep's mapping step, or nothing when it is not
    // valid UTF-8. Normalisation (NFKC) and the checks for prohibited and
    // bidirectional characters are not made: see the .cpp.
    static std::optional<std::string> saslPrepMapped(std::string_view utf8);
};

} // namespace tessaro
