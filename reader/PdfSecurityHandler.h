#pragma once

#include "reader/PdfCrypt.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaro {

class CPdfDict;

// The standard security handler: from the encryption dictionary, the first
// element of the trailer's /ID and a password to the file key, in every
// revision (2 to 4 with RC4 and AES-128, 5 and 6 with AES-256). The password
// is tried as the owner password, then as the user password; the caller
// passes the empty password when none was given. Throws CPdfException with
// the message the caller sees: a password needed, a password wrong, or a
// handler or method this reader does not know, named.
class CPdfSecurityHandler {
public:
    // Bytes of a password the revisions before AES-256 use; longer ones are cut.
    static constexpr size_t kPaddedPassword = 32;
    // Bytes of a UTF-8 password AES-256 uses; longer ones are cut.
    static constexpr size_t kMaxUtf8Password = 127;

    static CPdfCrypt::Settings open(const CPdfDict& encrypt, std::string_view firstId, const std::string& password,
                                    bool passwordGiven);

    // permissions bit 4: "modify the contents of the document".
    static constexpr int32_t kModifyContents = 1 << 3;
    // permissions bit 5: "copy or otherwise extract text and graphics".
    static constexpr int32_t kCopyContents = 1 << 4;
};

} // namespace tessaro
