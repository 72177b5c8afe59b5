// An object's reference pictures (its own, or those it borrows from its stamp) drawn into cleared
// worlds placed at a rectangle, for the picture finder. The list is null-ended; pictureOf() gives the
// object's picture number of a list entry.
#pragma once

#include <vector>

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::matching {

class ObjectPictureWorlds {
public:
    // Pictures for which skip answers true (when given) are left out.
    ObjectPictureWorlds(OBJ** obj, const Rect& rect, short depth, bool (*skip)(PicHandle) = nullptr);
    ~ObjectPictureWorlds();
    ObjectPictureWorlds(const ObjectPictureWorlds&) = delete;
    ObjectPictureWorlds& operator=(const ObjectPictureWorlds&) = delete;

    short count() const { return short(worlds_.size() - 1); }
    bool empty() const { return count() == 0; }
    GWorldPtr* list() { return worlds_.data(); }
    short pictureOf(short listIndex) const {
        return listIndex >= 0 && std::size_t(listIndex) < index_.size() ? index_[std::size_t(listIndex)]
                                                                        : short(-1);
    }

private:
    std::vector<GWorldPtr> worlds_;
    std::vector<short> index_;
};

} // namespace q7n::matching
