/*
 * Renders an object's usable pictures into one offscreen world each, keeps them in step with their
 * picture numbers, and frees the worlds on destruction.
 */
#include "checks/matching/object_picture_worlds.h"

#include <algorithm>
#include <cstring>

#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/pixels.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::matching {

ObjectPictureWorlds::ObjectPictureWorlds(OBJ** obj, const Rect& rect, short depth, bool (*skip)(PicHandle)) {
    const int count = std::clamp<int>((**obj).picNum, 0, kMaxObjPictures);
    for (short i = 0; i < count; ++i) {
        PicHandle picture = get_copyobjPic(obj, i);
        if (!picture || (skip && skip(picture))) continue;
        GWorldPtr w = nullptr;
        if (MyNewGWorld(&w, depth, &rect) != noErr || !w) continue;
        PixMapHandle pm = GetGWorldPixMap(w);
        // The top two bits of rowBytes are PixMap flags, not length: 0x8040 means 64 bytes a row.
        std::memset((**pm).baseAddr, 0,
                    std::size_t((**pm).rowBytes & 0x3FFF) * std::size_t(rect.bottom - rect.top));
        const q7n::qd::SavedGWorld saved(w);
        DrawPicture(picture, &rect);
        worlds_.push_back(w);
        // Pushed together, so skipped pictures leave no gap: if picture 1 of 0 to 2 fails, entry 1
        // maps to 2.
        index_.push_back(i);
    }
    // count() subtracts this entry, so it is added even when nothing was drawn.
    worlds_.push_back(nullptr);
}

ObjectPictureWorlds::~ObjectPictureWorlds() {
    for (GWorldPtr w : worlds_)
        if (w) MyDisposeGWorld(w);
}

} // namespace q7n::matching
