#pragma once

#include <cstdint>
#include <optional>

namespace tessaro {

class CPdfXref;

// What the document says of its signatures, found from its catalog: a
// signature field with a value (/FT /Sig with /V, among the form's fields
// and their kids) or permissions (/Perms) mean signed bytes, which only an
// update appended to the file leaves valid; a certification (/Perms
// /DocMDP) states which changes it allows.
struct SignatureState {
    // Fields looked at, at most: forms have hundreds; a loop or a damaged
    // tree is cut off here rather than followed.
    static constexpr int kMaxFields = 100000;
    // Kids nested deeper than this are damage.
    static constexpr int kMaxFieldDepth = 64;

    bool signedBytes = false;
    // The certification's /P (1: no changes, 2: forms, 3: forms and
    // annotations), when the document is certified.
    std::optional<int32_t> certification;

    // A catalog or form that cannot be read counts as having no signature:
    // nothing there could have been signed either.
    static SignatureState of(CPdfXref& xref);
    // Whether a certification forbids changing page content: every /P it
    // defines does.
    bool forbidsStamp() const noexcept { return certification && *certification >= 1 && *certification <= 3; }
};

} // namespace tessaro
