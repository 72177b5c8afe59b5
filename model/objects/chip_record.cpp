// The chip record in its object: the accessor (which upgrades records of the earlier, shorter
// form in place), the defaults and the list of further body colours.
//
// Invariant: the only way to the stored record is getChipPartsPtr, so a record shorter than the
// full form is never read or written past its handle's end.
#include "model/objects/chip_record.h"

#include <algorithm>
#include <cstring>

#include "model/objects/universal_handle.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/alerts.h"

namespace {

constexpr float kChipColorLimits[5] = {0.4f, 0.6f, 0.3f, 0.6f, 0.4f};
constexpr float kChipSizeLimits[5] = {0.5f, 0.4f, 0.3f, 0.4f, 0.5f};

// Entries of the body-colour list that may be read: the stored count kept inside the table.
int chipUsedBodyColors(const Chip* c) {
    return std::clamp<int>(c->numOfBodyColor, 0, kMaxBodyColors);
}

} // namespace

Chip* getChipPartsPtr(OBJ** obj) {
    if (!obj || !*obj) return nullptr;
    UniObj** u = getUniversalHandle(obj, kChipDataTypeUniversal);
    if (!u) return nullptr;
    if ((**u).version != 0) {
        _Q7N_NSRunAlertPanel("", "this version is not readable.", "OK", "", "");
        return nullptr;
    }
    const Size size = GetHandleSize(reinterpret_cast<Handle>(u));
    if (size < long(kUniHeaderSize)) return nullptr;
    if (size < kChipHandleSize) {
        // A record of an earlier form: grown to the full record, the stored bytes kept, only the
        // new ones zero.
        SetHandleSize(reinterpret_cast<Handle>(u), kChipHandleSize);
        if (MemError() != noErr || GetHandleSize(reinterpret_cast<Handle>(u)) != kChipHandleSize)
            return nullptr;
        std::memset(reinterpret_cast<char*>(*u) + size, 0, std::size_t(kChipHandleSize - size));
    }
    return reinterpret_cast<Chip*>(reinterpret_cast<char*>(*u) + kUniHeaderSize);
}

Boolean addChipParamUniversal(OBJ** obj, const Chip& chip) {
    if (!obj || !*obj) return false;
    auto** u = reinterpret_cast<UniObj**>(NewHandleClear(kChipHandleSize));
    if (!u) return false;
    (**u).type = kChipDataTypeUniversal;
    std::memcpy(reinterpret_cast<char*>(*u) + kUniHeaderSize, &chip, sizeof(Chip));
    addUniversalHandleTypes(obj, u);
    return true;
}

void initChipParam(Chip* chip) {
    if (!chip) return;
    std::memset(chip, 0, sizeof(Chip));
    for (int i = 0; i < 5; ++i) {
        ChipPart& p = chip->parts[i];
        p.colorEnable = 1;
        p.colorLimit = kChipColorLimits[i];
        p.sizeLimit = kChipSizeLimits[i];
        p.sizeEnable = (i == kChipLeftFillet || i == kChipRightFillet) ? 0 : 1;
    }
}

Boolean clearChipChecksUniversal(OBJ** obj) {
    Chip* c = getChipPartsPtr(obj);
    if (!c) return false;
    std::memset(c, 0, sizeof(Chip));
    return true;
}

Boolean getBody_Color(OBJ** obj, UInt8* red, UInt8* green, UInt8* blue, short index) {
    *red = *green = *blue = 0;
    const Chip* c = getChipPartsPtr(obj);
    if (!c || index < 0 || index >= chipUsedBodyColors(c)) return false;
    *red = c->bodyColor[index][1];
    *green = c->bodyColor[index][2];
    *blue = c->bodyColor[index][3];
    return true;
}

Boolean addBody_Color(OBJ** obj, UInt8 red, UInt8 green, UInt8 blue) {
    Chip* c = getChipPartsPtr(obj);
    if (!c || c->numOfBodyColor < 0 || c->numOfBodyColor >= kMaxBodyColors) return false;
    UInt8* e = c->bodyColor[c->numOfBodyColor];
    e[0] = 0;
    e[1] = red;
    e[2] = green;
    e[3] = blue;
    ++c->numOfBodyColor;
    return true;
}

Boolean removeBody_Color(OBJ** obj, short index) {
    Chip* c = getChipPartsPtr(obj);
    if (!c) return false;
    const int n = chipUsedBodyColors(c);
    if (n == 0 || index < 0 || index >= n) return false;
    std::memmove(c->bodyColor[index], c->bodyColor[index + 1], std::size_t(n - 1 - index) * 4);
    std::memset(c->bodyColor[n - 1], 0, 4);
    c->numOfBodyColor = SInt16(n - 1);
    return true;
}

Rect getChipBody_Rect(OBJ** obj) {
    const Chip* c = getChipPartsPtr(obj);
    return c ? c->parts[kChipBody].rect : Rect{0, 0, 0, 0};
}
