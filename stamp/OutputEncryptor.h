#pragma once

#include "reader/PdfCrypt.h"
#include "reader/PdfXref.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

class CStampSeed;

// Writes an encrypted input's output under the input's own protection: the
// file key and the ciphers of its encryption dictionary, which the output
// keeps. Objects copied from the file keep their bytes (their numbers, and
// so their keys, do not change); objects that come out of object streams,
// whose strings were in the clear there, get their strings encrypted; new
// objects get their strings and stream data encrypted.
class COutputEncryptor {
public:
    // The initialization vectors of AES come from seed, the run's source of
    // unpredictable bytes, so that a reproducible run stays reproducible.
    COutputEncryptor(std::shared_ptr<const CPdfCrypt> crypt, const XrefTable& entries, CStampSeed& seed);

    // The reference to the encryption dictionary ("n g R"), for an input
    // whose trailer cannot be read as written (a rebuilt table): the output
    // must name it, or its encrypted objects could not be read. Refuses a
    // dictionary that stands in the trailer itself.
    static std::string encryptReference(CPdfXref& xref);

    // The text of an input object (from its number through "endobj") as it
    // must be written: nothing when its bytes stand as they are.
    std::optional<std::string> sealCopied(int32_t number, std::string_view text) const;
    // A new object's text after its number (" 0 obj ... endobj"), with its
    // strings and its stream's data encrypted and /Length changed to match.
    std::string sealNew(int32_t number, std::string_view text) const;
    // Encrypts a long new stream's data as it is written.
    std::unique_ptr<CStreamEncryptor> streamEncryptor(int32_t number) const;
    // The stored length of a new stream of plainLength bytes.
    int64_t storedLength(int64_t plainLength) const noexcept;

    const CPdfCrypt& crypt() const noexcept { return *m_crypt; }

private:
    std::array<uint8_t, 16> freshIv() const;
    // The text with every string replaced by its encryption, written in hex.
    std::string encryptStrings(int32_t number, std::string_view text) const;

    std::shared_ptr<const CPdfCrypt> m_crypt;
    const XrefTable& m_entries;
    CStampSeed& m_seed;
};

} // namespace tessaro
