// The "not configured" answers of the pack code's upward calls, and the plain object move.
#include "model/stamps/pack_hooks.h"

#include <cstring>

#include "imaging/formats/jpeg_memory.h"
#include "imaging/labelling/bump_objects.h"
#include "model/objects/group_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_life.h"
#include "platform/base/not_yet.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::model {

// Moves the geometry held by the objects themselves; a pack record's centre and placed centres are
// not touched here, that is the work of OffsetObjSymObj. The second rectangle moves only while
// rollRectFlag says it is in use.
void plainOffsetObj(OBJ** obj, long dh, long dv) {
    if (!obj || (dh == 0 && dv == 0)) return;
    auto h = short(dh), v = short(dv);
    OffsetRect(&(**obj).rect, h, v);
    if ((**obj).rollRectFlag) OffsetRect(&(**obj).rect2, h, v);
    if (PolyHandle poly = q7n::obj::poly(obj)) OffsetPoly(poly, h, v);
    if (RgnHandle mask = q7n::obj::maskRgn(obj)) OffsetRgn(mask, h, v);
    // The children of a pack travel with it.
    if ((**obj).kind == kKindPACK) {
        if (SymbolObjUni** rec = q7n::pack::record(obj)) {
            // Instances take the full offset whatever their zoom flag, where OffsetObjSymObj
            // halves it for unzoomed ones. Through the recursion a child that is itself a pack
            // takes its own instances along.
            for (long i = 0, n = q7n::pack::packEntries(rec); i < n; ++i)
                if (OBJ** child = q7n::pack::instance(rec, i)) plainOffsetObj(child, dh, dv);
        }
    }
}

void plainZoomToUnZoomRect(Rect* r) {
    // The shift rounds down, not toward zero: 7 becomes 3 and -3 becomes -2. Converting back gives
    // 6 for the 7, so an odd coordinate does not survive the round trip.
    r->top = short(r->top >> 1);
    r->left = short(r->left >> 1);
    r->bottom = short(r->bottom >> 1);
    r->right = short(r->right >> 1);
}

void plainUnZoomToZoomRect(Rect* r) {
    // The result is stored in 16 bits, so coordinates must lie within -16384..16383; 16384 would
    // double to 32768 and no longer fit.
    r->top = short(r->top * 2);
    r->left = short(r->left * 2);
    r->bottom = short(r->bottom * 2);
    r->right = short(r->right * 2);
}

void plainDrawGroupBox(Rect frame) {
    RGBColor grey{0x8000, 0x8000, 0x8000};
    // The grey remains the foreground colour of the current port after the frame is drawn.
    RGBForeColor(&grey);
    FrameRect(&frame);
}

void plainErrorX(std::string_view text) {
    Str255 p{};
    // A Pascal string keeps its length in the first byte, so at most 255 bytes of text fit; the
    // rest is cut off.
    std::size_t n = text.size() < 255 ? text.size() : 255;
    p[0] = UInt8(n);
    std::memcpy(p + 1, text.data(), n);
    doStopAlert2(p);
}

namespace {
// The caller provides the full 256 bytes: the length byte and up to 255 of text. Longer text is
// cut, and empty text gives length 0.
void toPascal(std::string_view text, Str255 p) {
    std::size_t n = text.size() < 255 ? text.size() : 255;
    p[0] = UInt8(n);
    std::memcpy(p + 1, text.data(), n);
}
} // namespace

short plainAskSaveWhilePackEditing(std::string_view text) {
    Str255 message{}, ok{}, complete{};
    toPascal(text, message);
    toPascal("OK", ok);
    toPascal("completes it", complete);
    // The order of the button texts gives the answer its meaning: "OK" is the first button and
    // "completes it" the second.
    return CautionX(message, ok, complete);
}

void plainErrorOut(std::string_view text) {
    Str255 p{};
    toPascal(text, p);
    doErrorOut2(p);
}

void plainNoteX(std::string_view text) {
    Str255 p{};
    toPascal(text, p);
    NoteX(p);
}

void plainClearSelection() {
    // Clears just the selection bit, over the list that getHeadObj starts; the other flags stay.
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) (**o).flags &= ~kObjFlagSelected;
}

bool plainOptionKeyDown() {
    return checkKey(kKeyMaskOption) != 0;
}

namespace {

// Without a board view an object moves as a plain record, a pack with its instances, and the two
// board scales meet at the point (0, 0), as soon as the pack code is part of the program.
[[maybe_unused]] const bool kPlainViewAnswers = [] {
    // Runs during static initialisation, as a side effect of setting up the constant. The two
    // rectangle conversions belong together: one doubles what the other halves, about the same
    // origin, so replacing one alone would break the pair.
    groupHooks().offsetObj.setNotConfigured(plainOffsetObj);
    auto& labels = q7n::labelling::labellingHooks();
    labels.zoomToUnZoomRect.setNotConfigured(plainZoomToUnZoomRect);
    labels.unZoomToZoomRect.setNotConfigured(plainUnZoomToZoomRect);
    return true;
}();

} // namespace

} // namespace q7n::model

Q7N_HOOK_BAG(q7n::model::PackHooks)
