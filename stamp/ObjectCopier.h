#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tessaro {

class CPdfXref;

// The order in which a full rewrite copies the input's objects: by number,
// each once. An object stream whose objects are spread among those of others
// may have been pushed out of the reader's cache by the time its next
// object's turn comes; rather than decode it again for every object, the
// rest of its objects are copied then, ahead of their turn, so each object
// stream is decoded at most twice.
class CObjectCopier {
public:
    // Calls copy for every object in use whose handled flag is not set yet
    // (copy sets it, and may set others' for objects it writes itself).
    static void copyInOrder(CPdfXref& xref, std::vector<bool>& handled, const std::function<void(int32_t)>& copy);
};

} // namespace tessaro
