// The angle check: submission of one object, judgement of a returned angle, the angle area of a
// pack and the angle limit menu. Main thread only: replies are judged while the run waits in the
// event loop (angle_link.cpp), between the slices of its wait.
#include "checks/measure/angle_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "checks/measure/angle_link.h"
#include "checks/measure/angle_protocol.h"
#include "checks/measure/base_line.h"
#include "files/stamp_identity.h"
#include "inspection/angle_world.h"
#include "machine/lighting_state.h"
#include "machine/origin_return.h"
#include "model/objects/angle_fields.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/settings/board_units.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_users.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::measure {

namespace af = q7n::obj::angle;

namespace {

// An angle object smaller than this cannot show an edge long enough to measure.
constexpr int kAngleMinHeight = 36;
constexpr int kAngleMinWidthExclusive = 35;
// The menu's fixed limits: tag t sets t × 5 − 5 tenths of a degree.
constexpr short kAngleMenuLastFixed = 13;
constexpr const char* kMyLimitTitle = "my limit";

SInt16 angleLimitOf(OBJ** o) {
    return obj::get<SInt16>(o, af::kLimit);
}
void setAngleLimit(OBJ** o, SInt16 limit) {
    obj::set<SInt16>(o, af::kLimit, limit);
}
UInt16 angleFilterWord(OBJ** o) {
    return obj::get<UInt16>(o, af::kFilterBits);
}
void setAngleFilterWord(OBJ** o, UInt16 w) {
    obj::set<UInt16>(o, af::kFilterBits, w);
}
void markAngleNG(OBJ** o) {
    (**o).flags |= kObjFlagNG;
    (**o).ngCode = af::kNgAngle;
}
int angleRectWidth(const Rect& r) {
    return r.right - r.left;
}
int angleRectHeight(const Rect& r) {
    return r.bottom - r.top;
}

// Walks a pack's children: the first of kind 21 is the angle child; every further one has its
// limit cleared; every one is marked finished, since the pack measures for them.
OBJ** claimAngleChild(OBJ** pack) {
    SymbolObjUni** rec = pack::record(pack);
    OBJ** first = nullptr;
    for (long i = 0; rec && i < pack::packEntries(rec); ++i) {
        OBJ** c = pack::instance(rec, i);
        if (!c || !*c || (**c).kind != kKindANGLE) continue;
        if (!first)
            first = c;
        else
            setAngleLimit(c, 0);
        (**c).inspected = 1;
    }
    return first;
}

// A copy of area of world into a new world of the world's depth; null without memory.
GWorldPtr angleCutOut(GWorldPtr world, const Rect& area) {
    const short depth = GetPixDepth(GetGWorldPixMap(world));
    GWorldPtr cut = nullptr;
    if (NewGWorld(&cut, depth, &area, nullptr, nullptr, 0) != noErr || !cut) return nullptr;
    CopyBits(reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world)),
             reinterpret_cast<const BitMap*>(*GetGWorldPixMap(cut)), &area, &area, srcCopy, nullptr);
    return cut;
}

std::string angleMenuTitle(const char* title) {
    return res::localizedString(title).value_or(title);
}

} // namespace

SInt16 angleTenths(float degrees) {
    if (!std::isfinite(degrees) || std::fabs(degrees) > 360.0f) return af::kNoAngle;
    // In the float's own precision, as the program reports it: 0.7° is 7 tenths, not 6.
    const float tenths = degrees * 10.0f;
    return SInt16(std::trunc(tenths));
}

void angleJudge(OBJ** obj, float degrees) {
    if (!obj || !*obj) return;
    const SInt16 a = angleTenths(degrees);
    obj::set<SInt16>(obj, af::kAngle, a);
    const bool ng = angleLimitOf(obj) < std::abs(int(a));
    if (ng) markAngleNG(obj);
    if ((**obj).kind == kKindPACK) {
        if (OBJ** child = angleChildOf(obj)) {
            obj::set<SInt16>(child, af::kAngle, a);
            if (ng) markAngleNG(child);
        }
    }
    setAngleFilterWord(obj, UInt16(angleFilterWord(obj) & ~af::kPending));
}

OBJ** angleChildOf(OBJ** pack) {
    if (!pack || !*pack || (**pack).kind != kKindPACK) return nullptr;
    SymbolObjUni** rec = pack::record(pack);
    for (long i = 0; rec && i < pack::packEntries(rec); ++i) {
        OBJ** c = pack::instance(rec, i);
        if (c && *c && (**c).kind == kKindANGLE) return c;
    }
    return nullptr;
}

Rect angleAreaInset(Rect r, int insetLong, int insetShort) {
    if (insetLong == 0 && insetShort == 0) return r;
    const int w = angleRectWidth(r), h = angleRectHeight(r);
    const bool tall = h >= w;
    const int along = tall ? h : w, across = tall ? w : h;
    const int dLong = along * insetLong / 100, dShort = across * insetShort / 100;
    InsetRect(&r, short(tall ? dShort : dLong), short(tall ? dLong : dShort));
    return r;
}

Rect angleAreaOfPack(OBJ** pack) {
    if (!pack || !*pack) return Rect{};
    return angleAreaInset((**pack).rect, obj::get<SInt16>(pack, af::kInsetLong),
                          obj::get<SInt16>(pack, af::kInsetShort));
}

Boolean submitAngleImage(OBJ** obj, GWorldPtr world, int analysis) {
    if (!obj || !*obj || !world) return false;
    Rect r = (**obj).rect;
    const short m = short(q7n::model::realToPixelZoom(long(obj::get<SInt16>(obj, af::kFind)) * 10, 1));
    SInt16 limit = angleLimitOf(obj);
    GWorldPtr turned = ForAngleWorld(obj, world, m, m);
    GWorldPtr working = turned ? turned : world;
    const bool pack = (**obj).kind == kKindPACK;
    OBJ** child = nullptr;
    if (pack) {
        child = claimAngleChild(obj);
        if (child) limit = angleLimitOf(child);
    } else if ((**obj).kind == kKindANGLE && (angleRectHeight((**obj).rect) < kAngleMinHeight ||
                                              angleRectWidth((**obj).rect) <= kAngleMinWidthExclusive)) {
        setAngleLimit(obj, 0);
        markAngleNG(obj);
        obj::set<SInt16>(obj, af::kAngle, af::kNoAngle);
        limit = 0;
    }
    InsetRect(&r, short(-m), short(-m));

    const long found = getPatternMatchingOffset(working, obj, m);
    const short dx = short(found >> 16), dy = short(found & 0xFFFF);
    if (obj::get<SInt16>(obj, af::kBaseLineEnable) != 0) checkBaseLine(world, obj, analysis != 0);

    auto done = [&](Boolean sent) {
        if (turned) DisposeGWorld(turned);
        return sent;
    };
    if (limit == 0 || find_measurementq7n_app() != 1) return done(false);

    OffsetRect(&r, dx, dy);
    InsetRect(&r, m, m);
    if (child) {
        r = (**child).rect;
        OffsetRect(&r, dx, dy);
        setAngleLimit(obj, limit);
    } else if (pack) {
        r = angleAreaOfPack(obj);
        OffsetRect(&r, dx, dy);
    }
    Rect bounds{};
    GetPortBounds(working, &bounds);
    if (!SectRect(&r, &bounds, &r)) return done(false);
    GWorldPtr cut = angleCutOut(working, r);
    if (!cut) return done(false);
    const UInt16 filters = UInt16(angleFilterWord(obj) & af::kFilterMask);
    setAngleFilterWord(obj, UInt16(filters | af::kPending));
    const SInt16 sent =
        ::Send_Angle_Measure_Image(cut, r, angleReferenceFor(obj), 0, 0, filters, angle::kAngI);
    DisposeGWorld(cut);
    // An image the program never got has no result coming: the object does not wait for one, and
    // the run is not told that it was sent.
    if (sent != 0) setAngleFilterWord(obj, filters);
    return done(sent == 0);
}

// ---- The angle limit menu ----------------------------------------------------------------------

short angleMenuChoice(SInt16 limit) {
    if (limit == af::kTracking) return -1;
    if (limit % 5 == 0) return short(limit / 5 + 1);
    return kAngleMenuMyLimit;
}

std::vector<AngleMenuItem> angleCheckMenuItems(SInt16 limit, UInt8 lighting, bool withDOAL) {
    static constexpr const char* kTitles[] = {"Non ", "0.5", "1.0", "1.5", "2.0", "2.5", "3.0",
                                              "3.5",  "4.0", "4.5", "5.0", "5.5", "6.0", kMyLimitTitle};
    const short current = angleMenuChoice(limit);
    std::vector<AngleMenuItem> items;
    for (short tag = kAngleMenuNone; tag <= kAngleMenuMyLimit; ++tag) {
        AngleMenuItem item{angleMenuTitle(kTitles[tag - 1]), tag, tag == current};
        if (tag == kAngleMenuMyLimit && current == kAngleMenuMyLimit) {
            char text[32];
            std::snprintf(text, sizeof text, "%.1f", double(limit) / 10.0);
            item.title = text;
        }
        items.push_back(std::move(item));
    }
    if (withDOAL) {
        items.push_back({"-", kAngleMenuSeparator, false});
        items.push_back({angleMenuTitle("DOAL"), kAngleMenuDOAL, lighting == af::kLightingDOAL});
    }
    return items;
}

namespace {

// Where the menu opens: at the mouse when it lies within the object's frame grown by 5 pixels,
// else at the frame's right edge halfway down; global.
Point angleMenuPoint(OBJ** obj) {
    Point mouse{};
    GetMouse(&mouse);
    Rect frame = (**obj).viewRect;
    InsetRect(&frame, -5, -5);
    Point at = mouse;
    if (!PtInRect(mouse, &frame)) {
        const Rect f = (**obj).viewRect;
        at = Point{short((f.top + f.bottom) / 2), f.right};
    }
    LocalToGlobal(&at);
    return at;
}

// Shows the items; the tag chosen, 0 for none. The toolkit marks one item: the current limit, or
// "DOAL" when no limit item is current; a further mark is drawn into the title.
short popUpAngleMenu(const std::vector<AngleMenuItem>& items, Point global) {
    std::vector<std::string> titles;
    short current = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::string title = items[i].title;
        if (items[i].checked) {
            if (current == 0)
                current = short(i + 1);
            else
                title = "\xE2\x9C\x93 " + title;
        }
        titles.push_back(std::move(title));
    }
    const short index =
        hooks::Hooks<ui::UiInputHooks>::get().popUpTextMenu(titles, global, current, current != 0);
    if (index < 1 || std::size_t(index) > items.size()) return 0;
    return items[std::size_t(index - 1)].tag;
}

// The limit and the lighting copied to the objects placed from the same stamp. Stamp number 0
// belongs to every unstamped object, so it is never a reason to copy.
void copyAngleToSameStamp(OBJ** obj) {
    const SInt16 number = (**obj).stampNo;
    if (number == 0 || !(obj::get<UInt8>(obj, kObjKindByte219) & 0x2)) return;
    const SInt16 limit = angleLimitOf(obj);
    const UInt8 lighting = obj::get<UInt8>(obj, af::kLighting);
    stamps::forEachStampUser(number, {kSideA, kSideB, kSideStamp}, [&](OBJ** x, long side, bool inPack) {
        if (x == obj) return;
        setAngleLimit(x, limit);
        obj::set<UInt8>(x, af::kLighting, lighting);
        if (inPack) return;
        if (side == kSideStamp)
            SetTimeStamp(x, 0);
        else
            setModifyDay(x);
    });
}

constexpr SInt16 kAngleChangedInPanel = 0x2;

void markAngleChanged(OBJ** obj) {
    (**obj).changeBits = SInt16((**obj).changeBits | kAngleChangedInPanel);
}

} // namespace

Boolean angleMenuSelect(OBJ** obj, Boolean withDOAL) {
    if (!obj || !*obj) return false;
    const SInt16 limit = angleLimitOf(obj);
    const std::vector<AngleMenuItem> items =
        angleCheckMenuItems(limit, obj::get<UInt8>(obj, af::kLighting), withDOAL && gHasDOAL != 0);
    AngleCheckMenu menu;
    menu.menuAction(popUpAngleMenu(items, angleMenuPoint(obj)));
    const short tag = menu.selectedItem;
    if (tag < 1) return false;
    if (tag == kAngleMenuMyLimit) {
        float value = float(limit) / 10.0f;
        // The titled number panel is asked of the origin return's port, the lowest that asks it.
        // Without the panel the operator cannot be asked, and the menu's own limit is cancelled.
        const auto& panel = hooks::Hooks<machine::OriginHooks>::get().inputFloatNumVuzoWithTitle;
        if (!panel.isSet() || panel(&value, kMyLimitTitle) != 1) return false;
        const SInt16 chosen = SInt16(std::clamp(std::rint(double(value) * 10.0), -32768.0, 32767.0));
        if (chosen != limit) {
            setAngleLimit(obj, chosen);
            markAngleChanged(obj);
        }
    } else if (tag == kAngleMenuDOAL) {
        const UInt8 lighting = obj::get<UInt8>(obj, af::kLighting);
        obj::set<UInt8>(obj, af::kLighting, lighting == af::kLightingDOAL ? 0 : af::kLightingDOAL);
        markAngleChanged(obj);
    } else if (tag <= kAngleMenuLastFixed) {
        const SInt16 chosen = SInt16(tag * 5 - 5);
        if (chosen != limit) {
            setAngleLimit(obj, chosen);
            markAngleChanged(obj);
        }
    } else {
        return false;
    }
    setModifyDay(obj);
    copyAngleToSameStamp(obj);
    ++upeddata;
    return true;
}

} // namespace q7n::measure

Rect getAngkeAreaInPack(OBJ** pack) {
    return q7n::measure::angleAreaOfPack(pack);
}

Boolean Send_Angle_Measure_Image(OBJ** obj, GWorldPtr world, int analysis) {
    return q7n::measure::submitAngleImage(obj, world, analysis);
}

Boolean angleCheckMenuSelect(OBJ** obj, Boolean withDOAL) {
    return q7n::measure::angleMenuSelect(obj, withDOAL);
}
