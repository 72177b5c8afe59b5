// Adding, looking up, removing, reordering and resizing the pictures of an object record.
#include "model/objects/obj_pictures.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "imaging/pixels/picture_worlds.h"
#include "imaging/quartz/picture_handles.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/store_hooks.h"
#include "model/objects/universal_impl.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

using q7n::HandleToId;
using q7n::IdToHandle;
using namespace q7n::obj;
using q7n::model::storeDebugLine;

namespace {

// The size word and frame of a picture that holds no pixels.
constexpr long kPicHeaderOnly = 10;

Handle H(PicHandle p) {
    return reinterpret_cast<Handle>(p);
}

// The angle in degrees that a rotation flag stands for: quarter turns by its low two bits.
int rotationAngle(SInt16 flag) {
    return (flag & 3) * 90;
}

// A copy of a picture turned by an angle in degrees; a plain copy for no turn.
PicHandle turnedCopy(PicHandle pic, int degrees) {
    degrees = ((degrees % 360) + 360) % 360;
    if (degrees == 0) return reinterpret_cast<PicHandle>(q7n::uni::duplicate(H(pic)));
    return turnedPicture(pic, float(degrees));
}

// Appends a picture in the next slot, growing the record as needed. false leaves the record
// as it was (the caller still owns the picture).
bool appendSlot(OBJ** rec, PicHandle pic) {
    short count = (**rec).picNum;
    if (count < 0 || count >= kMaxObjPictures) return false;
    long need = objSizeForPictures(count + 1);
    if (GetHandleSize(asHandle(rec)) < need && !setHandleSize(asHandle(rec), need)) return false;
    setPicSlot(rec, count, pic);
    (**rec).picNum = short(count + 1);
    return true;
}

std::string pictureStampName(OBJ** stamp) {
    if (!stamp) return {};
    Handle data = dataHandle(stamp);
    if (!data) return {};
    long n = GetHandleSize(data);
    const char* b = *data;
    return std::string(b, std::find(b, b + n, '\0'));
}

} // namespace

OBJ** findStampObj(short number) {
    if (number == 0) return nullptr;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = next(s))
        if ((**s).stampNo == number) return s;
    return nullptr;
}

namespace {

// The record grown to `size` bytes; `guarded`: the memory guard is asked first.
bool growRecord(OBJ** obj, long size, bool guarded) {
    Handle h = asHandle(obj);
    if (guarded) return setHandleSize(h, size);
    // A resize either takes the size and answers noErr or leaves the block as it was.
    SetHandleSize(h, size);
    return MemError() == noErr;
}

// `recordSize`: the record's size when the caller knows it, otherwise negative (it is asked).
// `grownTo` receives the record's size after a picture was taken.
Boolean addPicture(OBJ** obj, PicHandle picture, bool guarded, long recordSize = -1,
                   long* grownTo = nullptr) {
    if (!obj) {
        if (picture) DisposeHandle(H(picture));
        return false;
    }
    ::disposeExpHandle(obj);
    if (!picture) return false;
    short count = (**obj).picNum;
    if (count >= kMaxObjPictures) {
        // The limit is 24 in every build; the message always names it.
        std::string text = q7n::uni::messageText(128, 23, "An object can hold no more than %d pictures.");
        q7n::uni::showError(q7n::uni::formatMessageNumber(text, kMaxObjPictures));
        DisposeHandle(H(picture));
        return false;
    }
    if (guarded && !memOverCheck(GetHandleSize(H(picture)))) {
        DisposeHandle(H(picture));
        return false;
    }
    if (recordSize < 0) recordSize = GetHandleSize(asHandle(obj));
    long size = std::max(recordSize + 4, objSizeForPictures(count + 1));
    if (!growRecord(obj, size, guarded)) {
        // The caller never keeps a picture it handed over.
        DisposeHandle(H(picture));
        return false;
    }
    if (grownTo) *grownTo = size;
    setPicSlot(obj, count, picture);
    (**obj).picNum = short(count + 1);

    if (gSide != kSideA && gSide != kSideB) return true;
    OBJ** stamp = findStampObj((**obj).stampNo);
    if (!stamp || (**stamp).picNum != 0) return true;
    // The stamp takes its first pictures from the first object that gets some, turned into the
    // stamp's own orientation.
    const long objSize = size;
    if (GetHandleSize(asHandle(stamp)) < objSize && !setHandleSize(asHandle(stamp), objSize)) return true;
    int angle = rotationAngle((**obj).rollFlag);
    for (short i = 0; i < (**obj).picNum; ++i) {
        PicHandle own = picSlot(obj, i);
        if (!own) continue;
        PicHandle turned = turnedCopy(own, angle);
        if (!turned) break;
        if (!appendSlot(stamp, turned)) {
            DisposeHandle(H(turned));
            break;
        }
    }
    if (((**stamp).flags & kObjFlagStampPicLocked) && !((**obj).changeBits & 1))
        q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().setReferStampPics(obj);
    return true;
}

} // namespace

Boolean addPic(OBJ** obj, PicHandle picture) {
    return addPicture(obj, picture, true);
}

Boolean addPicRoomChecked(OBJ** obj, PicHandle picture) {
    return addPicture(obj, picture, false);
}

long addPicRoomChecked(OBJ** obj, PicHandle picture, long recordSize) {
    long grown = 0;
    return addPicture(obj, picture, false, recordSize, &grown) ? grown : 0;
}

PicHandle GetCurrentPicture(OBJ** obj, short index) {
    if (!obj) return nullptr;
    short count = (**obj).picNum;
    if (count <= 0 || index > count || index < 0) return nullptr;
    if (index == count) {
        char line[96];
        std::snprintf(line, sizeof line, "[Error] GetCurrentPicture type:%d z:%d num:%d", (**obj).kind,
                      (**obj).stampNo, index);
        storeDebugLine(line);
        DebugPrintBackTrace(10);
        return nullptr;
    }
    // A count larger than the handle has slots for never reads past the record.
    if (index >= picSlotCapacity(obj)) return nullptr;
    return picSlot(obj, index);
}

void cutPicHandle(OBJ** obj, short index) {
    PicHandle pic = GetCurrentPicture(obj, index);
    if (!pic) return;
    short count = (**obj).picNum;
    for (short i = index; i + 1 < count; ++i) setPicSlotId(obj, i, picSlotId(obj, i + 1));
    setPicSlotId(obj, count - 1, 0);
    DisposeHandle(H(pic));
    count = short(count - 1);
    (**obj).picNum = count;
    SetHandleSize(asHandle(obj), objSizeForPictures(count));
    if (count == 0) setPicSlotId(obj, 0, 0);
}

short FitObjHandleSizeWithNumPic(OBJ** obj, short count) {
    if (!obj) return -1;
    if (count > kMaxObjPictures) return 0;
    long size = GetHandleSize(asHandle(obj));
    if ((size - long(kObjPicSlots)) / 4 == count) return 1;
    long oldSlots = std::max<long>(0, picSlotCapacity(obj));
    long newSize = objSizeForPictures(count);
    if (!setHandleSize(asHandle(obj), newSize)) return 0;
    (**obj).picNum = std::max<short>(count, 0);
    for (long i = oldSlots; i < count; ++i) setPicSlotId(obj, int(i), 0);
    if (count <= 0) setPicSlotId(obj, 0, 0);
    return 1;
}

Boolean checkObjHandleSize(OBJ** obj) {
    if (!obj) return true;
    return picSlotCapacity(obj) >= (**obj).picNum;
}

void firstPriorityPic(OBJ** obj, short index) {
    if (!obj || index <= 0 || (**obj).picNum <= 0) return;
    if (index >= (**obj).picNum || index >= picSlotCapacity(obj)) return;
    UInt32 moving = picSlotId(obj, index);
    if (moving == 0) {
        q7n::hooks::Hooks<q7n::model::ObjectStoreHooks>::get().setFirstPriorityPics(obj, index);
        return;
    }
    for (short i = index; i > 0; --i) setPicSlotId(obj, i, picSlotId(obj, i - 1));
    setPicSlotId(obj, 0, moving);
    ::firstPriorityCache(obj, index);
}

long copyObjPicTostampAll(OBJ** obj, OBJ** stamp) {
    if (!obj || !stamp) return 0;
    short objCount = (**obj).picNum;
    if (objCount <= 0 || objCount > 22 || (**stamp).picNum >= objCount) return 0;
    const short number = (**stamp).stampNo;
    int back = -rotationAngle((**obj).rollFlag);
    for (short i = (**stamp).picNum; i < objCount && i < picSlotCapacity(obj); ++i) {
        PicHandle own = picSlot(obj, i);
        if (!own) continue;
        PicHandle turned = turnedCopy(own, back);
        if (!turned) break;
        if (!appendSlot(stamp, turned)) {
            DisposeHandle(H(turned));
            break;
        }
    }
    long users = 0;
    for (long side : {kSideA, kSideB}) {
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) {
            if (o == obj || (**o).stampNo != number) continue;
            ++users;
            short stampCount = (**stamp).picNum;
            if (stampCount < 1 || stampCount > 22 || (**o).picNum >= stampCount) continue;
            int angle = rotationAngle((**o).rollFlag);
            for (short i = (**o).picNum; i < stampCount && i < picSlotCapacity(stamp); ++i) {
                PicHandle src = picSlot(stamp, i);
                if (!src) continue;
                PicHandle turned = turnedCopy(src, angle);
                if (!turned) break;
                if (!appendSlot(o, turned)) {
                    DisposeHandle(H(turned));
                    break;
                }
            }
        }
    }
    return users;
}

void ReSizePicture(OBJ** obj, Rect rect) {
    if (!obj || (**obj).picNum <= 0) return;
    PicHandle first = picSlot(obj, 0);
    if (!first) return;
    Rect frame{};
    QDGetPictureBounds(first, &frame);
    if (frame.right - frame.left == rect.right - rect.left &&
        frame.bottom - frame.top == rect.bottom - rect.top)
        return;
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 16, &rect, nullptr, nullptr, 0) != noErr || !world) return;
    const q7n::qd::SavedGWorld saved(world);
    const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBBackColor(&white);
    const short count = short(std::min<long>((**obj).picNum, picSlotCapacity(obj)));
    for (short i = 0; i < count; ++i) {
        PicHandle old = picSlot(obj, i);
        if (!old) continue;
        // The recording keeps the port's pixels: each picture starts on a clean world, so that no
        // transparent part of it shows the picture recorded before.
        EraseRect(&rect);
        PicHandle fresh = OpenPicture(&rect);
        if (!fresh) continue;
        DrawPicture(old, &rect);
        ClosePicture();
        // A frame too wide to store leaves only the picture's header: the old picture stays.
        if (GetHandleSize(H(fresh)) <= kPicHeaderOnly) {
            KillPicture(fresh);
            continue;
        }
        // The system's own data in the picture header stays with the picture.
        constexpr long kReserved = 36;
        if (GetHandleSize(H(old)) >= kReserved + 4 && GetHandleSize(H(fresh)) >= kReserved + 4)
            std::memcpy(*H(fresh) + kReserved, *H(old) + kReserved, 4);
        KillPicture(old);
        if (PicHandle compact = reNewPicture(fresh)) {
            KillPicture(fresh);
            fresh = compact;
        }
        setPicSlot(obj, i, fresh);
    }
    DisposeGWorld(world);
}

Boolean validObjHanldeOfAllSide() {
    bool valid = true;
    auto check = [&](long side, OBJ** rec) {
        if (!rec || picSlotCapacity(rec) >= (**rec).picNum) return;
        char line[160];
        std::snprintf(line, sizeof line, "[%ld] z:%d name:%s", side, (**rec).stampNo,
                      pictureStampName(findStampObj((**rec).stampNo)).c_str());
        storeDebugLine(line);
        valid = false;
    };
    for (long side : {kSideA, kSideB, kSideStamp}) {
        for (OBJ** o = getHeadObjSide(side); o; o = next(o)) {
            if ((**o).kind != kKindPACK) {
                check(side, o);
                continue;
            }
            UniObj** pack = getUniversalHandle(o, SymbolObjTypeUniversal);
            if (!pack) continue;
            long n = q7n::uni::packEntryCount(pack, SInt32(q7n::uni::get32(pack, q7n::uni::kPackCount)));
            for (long i = 0; i < n; ++i)
                check(side, fromId<OBJ>(q7n::uni::get32(pack, q7n::uni::kPackHeadSize +
                                                                  q7n::uni::kPackEntrySize * std::size_t(i) +
                                                                  q7n::uni::kPackInstance)));
        }
    }
    return valid;
}
