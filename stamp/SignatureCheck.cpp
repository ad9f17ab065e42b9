/*
 * Decides from a document's catalog whether it holds signed bytes and what a certification
 * permits. The /Perms dictionary is looked at first, and the form's field tree is walked only when
 * that has not already settled the question. The walk passes field type and value down from parent
 * to kid and stops at the first signed field. Read errors raised as CPdfException end the search
 * and leave whatever was found up to then.
 */
#include "stamp/SignatureCheck.h"

#include "reader/PdfArray.h"
#include "reader/PdfDict.h"
#include "reader/PdfException.h"
#include "reader/PdfXref.h"

#include <unordered_set>

namespace tessaro {

namespace {

// /P of a DocMDP transform among a signature's references (2 when absent).
std::optional<int32_t> docMdpPermissions(const CPdfObject& signature)
{
    const CPdfDict* dict = signature.dictionary();
    const CPdfObject references = dict ? dict->get("Reference") : CPdfObject();
    if (!references.array()) return std::nullopt;
    for (int32_t i = 0; i < references.array()->count(); ++i) {
        const CPdfObject reference = references.array()->get(i);
        const CPdfDict* entry = reference.dictionary();
        if (!entry || !entry->get("TransformMethod").isName("DocMDP")) continue;
        const CPdfObject params = entry->get("TransformParams");
        const CPdfObject p = params.dictionary() ? params.dictionary()->get("P") : CPdfObject();
        // The first DocMDP reference decides. A /P that is present but not an integer also gives
        // 2, which forbidsStamp() treats as forbidding.
        return p.kind() == kindInteger ? p.integer() : 2;
    }
    return std::nullopt;
}

// One instance serves one walk: the seen numbers and the visit count are shared by all levels of
// the recursion.
class FieldWalk {
public:
    explicit FieldWalk(CPdfXref& xref) : m_xref(xref) {}

    // Whether a field among these, or their kids, is a signed signature field.
    bool anySigned(const CPdfObject& fields, bool inheritedSig, bool inheritedValue, int depth)
    {
        if (!fields.array() || depth > SignatureState::kMaxFieldDepth) return false;
        for (int32_t i = 0; i < fields.array()->count(); ++i) {
            const CPdfObject& stored = fields.array()->element(i);
            // Only references have a number to remember; direct dictionaries are bounded by the
            // depth and the field count.
            if (stored.kind() == kindReference && !m_seen.insert(stored.objectNumber()).second) continue;
            if (++m_visited > SignatureState::kMaxFields) return false;
            const CPdfObject field = stored.resolve(&m_xref);
            const CPdfDict* dict = field.dictionary();
            if (!dict) continue;
            // /FT and /V are inherited from the parent field.
            const CPdfObject type = dict->getUnresolved("FT");
            const bool sig = type.kind() == kindName ? type.isName("Sig") : inheritedSig;
            const CPdfObject value = dict->getUnresolved("V");
            // A reference counts as a value without being fetched.
            const bool hasValue = dict->has("V") ? value.kind() != kindNull : inheritedValue;
            if (sig && hasValue) return true;
            if (anySigned(dict->get("Kids"), sig, hasValue, depth + 1)) return true;
        }
        return false;
    }

private:
    CPdfXref& m_xref;
    std::unordered_set<int32_t> m_seen;
    int m_visited = 0;
};

} // namespace

SignatureState SignatureState::of(CPdfXref& xref)
{
    SignatureState state;
    try {
        const CPdfObject catalog = xref.fetchObject(xref.rootNum, xref.rootGen);
        const CPdfDict* dict = catalog.dictionary();
        if (!dict) return state;
        const CPdfObject perms = dict->get("Perms");
        if (const CPdfDict* permissions = perms.dictionary()) {
            // Set before the certification is read, so an exception there still reports signed
            // bytes.
            state.signedBytes = true;
            state.certification = docMdpPermissions(permissions->get("DocMDP"));
        }
        const CPdfObject form = dict->get("AcroForm");
        if (!state.signedBytes && form.dictionary()) {
            state.signedBytes = FieldWalk(xref).anySigned(form.dictionary()->get("Fields"), false, false, 0);
        }
    } catch (const CPdfException&) {
        // An unreadable catalog fails the run later, where it always did.
    }
    return state;
}

} // namespace tessaro
