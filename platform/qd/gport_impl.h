// Inside the port ring: the record of each port with what it owns, shared by the ring, the
// drawing calls and the view ports.
#pragma once

#include <memory>

#include "platform/qd/gport.h"

namespace q7n::qd::detail {

// One port. The GPort record comes first, so a GPortPtr of this layer is the entry's address.
struct PortEntry {
    GPort rec{};
    std::unique_ptr<vImage_Buffer> header; // the header rec.image points at, when this port made it
    std::shared_ptr<void> pixels;          // pixels kept alive for the port (own store or a view's image)
    CGImageRef viewImage = nullptr;        // the view image the port draws into (retained)
    bool liveWorld = false;                // made by _NewGWorld and not disposed of
    int slot = -1;                         // ring slot, or -1 outside the ring
};

// A default record: kind, colours, pen and text size as a new port has them.
GPort defaultRecord();
// The entry of a record of this layer; null for any other pointer.
PortEntry* entryOf(const GPort* port);
// Sets the ring up when it is not.
void ensureRing();
// A new port in a newly allocated slot, made current.
PortEntry* allocate(const GPort& rec);
// Makes the slot of the entry current.
void makeCurrent(PortEntry* e);
// The entry whose record has the view; null when none.
PortEntry* findView(const MainMyView* view);
// Gives the record a new image header (owned by the entry) and returns it.
vImage_Buffer* ownHeader(PortEntry* e);
// Releases the context and clears the field.
void dropContext(GPort& rec);
// The portRect of the screen port and of a view port whose view has no size.
constexpr Rect kWidestRect{-32767, -32767, 32767, 32767};

} // namespace q7n::qd::detail
