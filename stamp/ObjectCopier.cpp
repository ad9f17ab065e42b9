/*
 * Calls copy for the input's unhandled objects by ascending number, except that objects of one
 * object stream may be copied together, ahead of their turn, to spare decoding it again for each.
 * handled is only read here: copy has to mark what it copies, or objects copied ahead would come
 * round again.
 */
#include "stamp/ObjectCopier.h"

#include "reader/PdfXref.h"

#include <unordered_map>
#include <unordered_set>

namespace tessaro {

void CObjectCopier::copyInOrder(CPdfXref& xref, std::vector<bool>& handled, const std::function<void(int32_t)>& copy)
{
    const XrefTable& entries = xref.entries();
    const size_t inputObjects = handled.size();
    std::unordered_set<int32_t> decoded;
    std::unordered_map<int32_t, std::vector<int32_t>> members;  // object stream -> its objects, built when needed
    for (size_t n = entries.nextPresent(1); n < inputObjects; n = entries.nextPresent(n + 1)) {
        const auto number = static_cast<int32_t>(n);
        if (entries[n].kind == kXrefFree || handled[n]) continue;
        if (entries[n].kind == kXrefCompressed) {
            const auto stream = static_cast<int32_t>(entries[n].offset);
            // With objects 5 and 9 in stream 3: 5 finds it not ready and is copied alone; if 9
            // finds the same, the stream's remaining objects are copied at once.
            if (!xref.objectStreamReady(stream) && !decoded.insert(stream).second) {
                if (members.empty()) {
                    // Starting at n is enough, as lower numbers have had their turn.
                    for (size_t m = n; m < inputObjects; m = entries.nextPresent(m + 1)) {
                        if (entries[m].kind == kXrefCompressed) {
                            members[static_cast<int32_t>(entries[m].offset)].push_back(static_cast<int32_t>(m));
                        }
                    }
                }
                for (const int32_t member : members[stream]) {
                    if (!handled[static_cast<size_t>(member)]) copy(member);
                }
                continue;
            }
        }
        copy(number);
    }
}

} // namespace tessaro
