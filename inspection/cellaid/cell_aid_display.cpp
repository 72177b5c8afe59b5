// The cell-aid symbol of the board view. The state comes from the object's attachment and its
// position-adjustment list; a list taught for another pitch or cell is freed here, before it can
// be drawn or used, so the next cell aid teaches a fresh one.
#include "inspection/cellaid/cell_aid_display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "camera/digital_zoom.h"
#include "checks/matching/adjust_pos.h"
#include "inspection/board_view_port.h"
#include "inspection/cellaid/cell_aid2.h"
#include "inspection/cellaid/cell_aid_correction.h"
#include "inspection/cellaid/cell_aid_worlds.h"
#include "inspection/cellaid/simple_cell_aid.h"
#include "inspection/shell_port.h"
#include "inspection/view_zoom.h"
#include "model/objects/universal_handle.h"
#include "platform/log/message_strings.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/dialog_items.h"

long frameCount = 0;

namespace {

namespace adj = q7n::adjust;

constexpr UInt32 kSelected = kObjFlagSelected;
constexpr UInt32 kZoomed = kObjFlagZoomed;
constexpr UInt32 kDetail = kObjFlagPackGeometryMark; // bit 21: on a cell-aid object, its detail display
constexpr short kMessageList = 129;
constexpr short kMessageFlat = 88;
constexpr short kMessageFromTemplate = 89;
constexpr short kMessageUntrusted = 90;
constexpr int kLeastDetailSide = 61;
constexpr short kIconSize = 16;

template <class T> T listField(AdjustPosList** list, std::size_t offset) {
    return q7n::adjust::fieldOf<T>(list, offset);
}
template <class T> T recordField(AdjustPosRec** rec, std::size_t offset) {
    return q7n::adjust::fieldOf<T>(rec, offset);
}

bool largeEnough(const Rect& r) {
    return r.right - r.left >= kLeastDetailSide && r.bottom - r.top >= kLeastDetailSide;
}

// The message text with its "%d" places filled by h and then v; any other % stays as it is, so a
// damaged text can never read arguments that are not there.
std::string withOffset(const char* message, int h, int v) {
    std::string out;
    const int values[2] = {h, v};
    int used = 0;
    for (const char* p = message; *p; ++p) {
        if (p[0] == '%' && p[1] == 'd' && used < 2) {
            out += std::to_string(values[used++]);
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string messageText(short index) {
    return getCStrings(kMessageList, index);
}

void frameShape(Rect r, bool square, short corner) {
    if (square)
        FrameRect(&r);
    else
        FrameRoundRect(&r, corner, corner);
}

// The frame of an object without attachment: curved corners of c × c and four ticks from the
// middle of each side of the frame grown by c to the middle of the same side of the frame.
void drawPlainCellAid(OBJ** obj, const Rect& rect) {
    short c = q7n::cellaid::searchRange(obj);
    const bool objZoomed = ((**obj).flags & kZoomed) != 0;
    const bool viewZoomed = q7n::camera::getNowDZoom2() == 1;
    if (objZoomed != viewZoomed) c = objZoomed ? short(c / 2) : short(c * 2);
    FrameRoundRect(&rect, c, c);
    const short midH = short((rect.left + rect.right) / 2), midV = short((rect.top + rect.bottom) / 2);
    MoveTo(midH, short(rect.top - c));
    LineTo(midH, rect.top);
    MoveTo(midH, short(rect.bottom + c));
    LineTo(midH, rect.bottom);
    MoveTo(short(rect.left - c), midV);
    LineTo(rect.left, midV);
    MoveTo(short(rect.right + c), midV);
    LineTo(rect.right, midV);
}

// Paints r in colour over what is there; weight is the colour's share (0x10000 all of it).
void paintBlended(const Rect& r, RGBColor colour, unsigned short weight) {
    PenState pen;
    GetPenState(&pen);
    RGBColor fore;
    GetForeColor(&fore);
    const RGBColor op{weight, weight, weight};
    OpColor(&op);
    RGBForeColor(&colour);
    PenMode(blend);
    PaintRect(&r);
    SetPenState(&pen);
    RGBForeColor(&fore);
}

// The contrast of the stamp picture against the list's least contrast: a triangle over the
// frame's top and one bar per level (1 to 3) standing on it.
void drawContrast(const Rect& rect, float contrast, float least) {
    const int level = 1 + (contrast > 3 * least) + (contrast > 5 * least);
    const short mid = short((rect.left + rect.right) / 2);
    const short h = short(mid - 11), v = short(rect.top - 11);
    MoveTo(h, v);
    LineTo(short(h + 8), v);
    LineTo(short(h + 4), short(v + 6));
    LineTo(h, v);
    MoveTo(short(h + 4), short(v + 6));
    LineTo(short(h + 4), rect.top);
    for (int k = 0; k < level; ++k) {
        const Rect bar{short(rect.top - 4 * (k + 1)), short(mid + 4 * k - 2), rect.top, short(mid + 4 * k)};
        PaintRect(&bar);
    }
}

void drawTextBox(const Rect& rect, const std::string& text, RGBColor fill) {
    if (text.empty()) return;
    const short n = short(std::min<std::size_t>(text.size(), 255));
    FontInfo font{};
    GetFontInfo(&font);
    const short width = short(TextWidth(text.data(), 0, n) + 4);
    const short height = short(font.ascent + font.descent + 2);
    const short left = short((rect.left + rect.right - width) / 2);
    const Rect box{rect.bottom, left, short(rect.bottom + height), short(left + width)};
    paintBlended(box, fill, 0x8000);
    RGBColor fore;
    GetForeColor(&fore);
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
    Str255 p{};
    p[0] = UInt8(n);
    std::memcpy(p + 1, text.data(), std::size_t(n));
    MoveTo(short(left + 2), short(box.bottom - 2));
    DrawString(p);
    RGBForeColor(&fore);
}

void forgetList(OBJ** obj, AdjustPosList** list) {
    DisposeAdjustPosList(list);
    if (UniObj** att = getUniversalHandle(obj, kCellAid2TypeUniversal)) {
        const UInt32 none = 0;
        std::memcpy(reinterpret_cast<UInt8*>(*att) + q7n::uni::kCellAidList, &none, sizeof none);
    }
}

} // namespace

namespace q7n::cellaid {

CellAidMark cellAidMark(OBJ** obj) {
    CellAidMark mark;
    AdjustPosList** list = attachedList(obj);
    if (!list || !listField<SInt32>(list, adj::kListTaught)) return mark;
    if (listField<SInt32>(list, adj::kListDisabled)) {
        mark.icon = ciconRst;
        return mark;
    }
    StoredCorrection stored;
    storedCorrection(obj, &stored);
    const UInt32 flags = listField<UInt32>(list, adj::kListAidFlags);
    const float least = listField<float>(list, adj::kListContrastMin);
    AdjustPosRec** rec = GetAdjustPosRecord(list, 0);
    const float cx = rec ? recordField<float>(rec, adj::kRecContrastX) : 0.0f;
    const float cy = rec ? recordField<float>(rec, adj::kRecContrastY) : 0.0f;
    const int h = stored.offset.h, v = stored.offset.v;
    if (least > cx || least > cy) {
        mark.icon = ciconBad;
        if ((**obj).inspected) {
            if (flags & kAidFromTemplate)
                mark.text = withOffset(messageText(kMessageFromTemplate).c_str(), h, v);
            else if (largeEnough((**obj).rect))
                mark.text = messageText(kMessageFlat);
        }
        return mark;
    }
    mark.icon = ciconOK;
    char text[64];
    if (stored.rotationOn || (flags & (kAidAngleFromCheck | kAidAngleFromMarks)))
        std::snprintf(text, sizeof text, "%d,%d, %0.2f", h, v, stored.angle / 100.0);
    else
        std::snprintf(text, sizeof text, "%d,%d", h, v);
    mark.text = text;
    float worst = 0, spread = 0;
    if (judgmentAdjustPos(list, &worst, &spread) == 1) {
        mark.text = messageText(kMessageUntrusted);
        mark.icon = ciconNG;
    }
    return mark;
}

} // namespace q7n::cellaid

void drawCellType(OBJ** obj, GWorldPtr, Rect rect) {
    if (!obj) return;
    if (!getUniversalHandle(obj, kCellAid2TypeUniversal)) {
        drawPlainCellAid(obj, rect);
        return;
    }
    AdjustPosList** list = q7n::cellaid::attachedList(obj);
    // A list that was never made is drawn as not yet taught; one made for another pitch or cell
    // goes now.
    if (list && isModifyAdjustPosList(list, listField<Rect>(list, adj::kListArea), gCellAid2Inset,
                                      (**obj).moveX, (**obj).moveY)) {
        forgetList(obj, list);
        return;
    }
    const q7n::cellaid::CellAidMark mark = q7n::cellaid::cellAidMark(obj);
    const UInt32 flags = (**obj).flags;
    const bool detail = (flags & kDetail) != 0;
    Rect mask{0, 0, 0, 0};
    if (list) mask = listField<Rect>(list, adj::kListMaskRect);
    const bool hasMask = list && !EmptyRect(&mask);

    if (hasMask && detail && (flags & kSelected)) {
        Rect inView = mask;
        RectToViewRect(&inView, obj);
        paintBlended(inView, RGBColor{0xFFFF, 0, 0}, 0x4000);
    }
    if (list && detail && (**obj).picNum > 0 && largeEnough((**obj).rect)) {
        const float px = listField<float>(list, adj::kListPicContrastX);
        const float py = listField<float>(list, adj::kListPicContrastY);
        if (px != 0 || py != 0)
            drawContrast(rect, std::min(px, py), listField<float>(list, adj::kListContrastMin));
    }

    const short ch = short((rect.left + rect.right) / 2), cv = short((rect.top + rect.bottom) / 2);
    const Rect iconRect{short(cv - 8), short(ch - 8), short(cv - 8 + kIconSize), short(ch - 8 + kIconSize)};
    GrafPtr port = nullptr;
    GetPort(&port);
    plotCIcon(port, mark.icon, &iconRect);
    ++frameCount;
    if (detail) {
        RGBColor fill{0xFFFF, 0xFFFF, 0xFFFF};
        if (list && (listField<UInt32>(list, adj::kListAidFlags) & kAidFromTemplate))
            fill = RGBColor{0xFFFF, 0, 0};
        else if (list && listField<SInt32>(list, adj::kListAreasMeasured))
            fill = RGBColor{0xFFFF, 0x8000, 0x8000};
        drawTextBox(rect, mark.text, fill);
    }
    const bool square = !list || (listField<UInt32>(list, adj::kListAidFlags) & kAidNoFineTuning);
    frameShape(rect, square, 12);
    if (hasMask) {
        Rect inner = rect;
        InsetRect(&inner, 2, 2);
        frameShape(inner, square, 10);
    }
}

long editCellAidArea(OBJ** obj) {
    return q7n::inspection::shellPort().Open_EditCellAidArea(obj);
}
