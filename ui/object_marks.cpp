// Object marks on the global view and the brightness search.
#include "ui/object_marks.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "editor/boardview/board_coords.h"
#include "editor/boardview/frame_colors.h"
#include "editor/globalview/global_view_window.h"
#include "files/program_records.h"
#include "imaging/pixels/pixels.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::ui {
namespace {

// Preference words: the switch for yellow marks of confirmed NG objects.
constexpr std::size_t kPrefYellowNgMarks = 830;
// The global view's label-and-mirror word: labels in the low bits.
constexpr UInt32 kMarkLabelBits = 0xFF;
constexpr short kMarkLabelTextSize = 9;
constexpr short kMarkLabelStep = 10;
constexpr RGBColor kMarkBlack{0, 0, 0};
constexpr RGBColor kMarkWhite{65535, 65535, 65535};
constexpr RGBColor kMarkMagenta{65535, 0, 65535};
constexpr RGBColor kMarkYellow{65535, 65535, 0};

// Null when gSide names no view. getGloval1Rect then leaves its result alone and drawObjPoint
// draws no labels.
const GlobalView* currentGlobalView() {
    if (gSide < 0 || gSide >= kGlobalViewCount) return nullptr;
    return &gGView[gSide];
}

// Brightness of one pixel in five bits per channel, the scale of a 16-bit world.
inline unsigned brightness16(const UInt8* p) {
    // The pixel is read high byte first as 1-5-5-5, and the top bit is ignored. 0x7FFF gives 31 +
    // 31 + 31 = 93.
    const unsigned w = (unsigned(p[0]) << 8) | p[1];
    return ((w >> 10) & 31) + ((w >> 5) & 31) + (w & 31);
}
inline unsigned brightness32(const UInt8* p) {
    // Byte 0 holds no colour and is skipped. Dropping three bits turns 255 into 31, so white is 93
    // here too and sums from either depth can be compared.
    return unsigned(p[1] >> 3) + unsigned(p[2] >> 3) + unsigned(p[3] >> 3);
}

// Sum of brightness over r of a pixel map (r inside its bounds).
std::uint64_t brightnessSum(PixMapHandle pm, const Rect& r) {
    const short depth = (**pm).pixelSize;
    std::uint64_t sum = 0;
    for (short v = r.top; v < r.bottom; ++v) {
        // The address is taken afresh for each row, so padding at the end of a row never enters
        // the sum.
        const UInt8* p = pixelAddress(pm, r.left, v);
        for (short h = r.left; h < r.right; ++h, p += depth / 8)
            sum += depth == 16 ? brightness16(p) : brightness32(p);
    }
    return sum;
}

// The summed-area table of area's brightness: (width + 1) × (height + 1) entries, row 0 and
// column 0 zero. Entries may wrap: a window's sum read by four look-ups stays exact while the
// window's own sum fits the entry type.
template <class Sum> std::unique_ptr<Sum[]> brightnessTable(PixMapHandle pm, const Rect& area) {
    const long w = area.right - area.left, h = area.bottom - area.top;
    const std::size_t stride = std::size_t(w) + 1;
    std::unique_ptr<Sum[]> table(new (std::nothrow) Sum[stride * std::size_t(h + 1)]);
    if (!table) return table;
    // The new array is uninitialised. Row 0 is cleared here and column 0 of each later row in the
    // loop, because the look-ups read both as zero.
    std::memset(table.get(), 0, sizeof(Sum) * stride);
    const bool deep = (**pm).pixelSize == 32;
    // Each row is decoded into brightness first (a loop the compiler vectorises), then summed.
    std::vector<std::uint16_t> line(std::size_t(w) + 1);
    for (long y = 0; y < h; ++y) {
        const UInt8* p = pixelAddress(pm, area.left, short(area.top + y));
        if (deep) {
            for (long x = 0; x < w; ++x) line[std::size_t(x)] = std::uint16_t(brightness32(p + 4 * x));
        } else {
            for (long x = 0; x < w; ++x) line[std::size_t(x)] = std::uint16_t(brightness16(p + 2 * x));
        }
        const Sum* above = table.get() + std::size_t(y) * stride;
        Sum* row = table.get() + std::size_t(y + 1) * stride;
        row[0] = 0;
        // run sums the current row alone; adding the entry above gives everything up and to the
        // left. Brightness rows 1 2 and 3 4 produce the table rows 0 0 0, 0 1 3 and 0 4 10.
        Sum run = 0;
        for (long x = 0; x < w; ++x) {
            run = Sum(run + line[std::size_t(x)]);
            row[x + 1] = Sum(above[x + 1] + run);
        }
    }
    return table;
}

struct SeekArea {
    Rect centres; // the centres the object may take
    Rect reach;   // every window lies inside it
    // The window's size, equal to the object's rectangle. bestCentre needs it to get from a centre
    // to the window's corners.
    short width, height;
};

// The first centre whose window sum differs least from the reference; 0 without a table.
template <class Sum> SInt32 bestCentre(PixMapHandle pm, const SeekArea& a, std::uint64_t reference) {
    const auto table = brightnessTable<Sum>(pm, a.reach);
    if (!table) return 0;
    const std::size_t stride = std::size_t(a.reach.right - a.reach.left) + 1;
    // Subtracting these turns a centre into the table position of its window's top left corner.
    // With reach.left 100 and width 20, dh is 110, so centre 115 gives column 5 and a window over
    // pixels 105 to 124.
    const long dh = a.width / 2 + a.reach.left, dv = a.height / 2 + a.reach.top;
    std::uint64_t best = UINT64_MAX;
    SInt32 found = 0;
    for (long v = a.centres.top; v < a.centres.bottom; ++v) {
        const Sum* top = table.get() + std::size_t(v - dv) * stride;
        const Sum* bottom = top + std::size_t(a.height) * stride;
        for (long h = a.centres.left; h < a.centres.right; ++h) {
            const std::size_t x = std::size_t(h - dh);
            // The cast keeps the arithmetic modulo the entry size. In 32 bits, a true 2^32 + 50 is
            // stored as 50, and 50 minus 4294967276 still gives the right 70.
            const Sum sum =
                Sum(bottom[x + std::size_t(a.width)] - top[x + std::size_t(a.width)] - bottom[x] + top[x]);
            // Both values are unsigned, so the smaller is taken from the larger to keep the
            // difference from wrapping.
            const std::uint64_t diff = sum > reference ? sum - reference : reference - sum;
            // The strict comparison lets the earlier centre win a tie, in order of rows from the
            // top and then from the left.
            if (diff < best) {
                best = diff;
                // h passes through UInt16 so that a negative value does not borrow from v: v 3 and
                // h -1 give 0x3FFFF, where plain sign extension would give 0x2FFFF.
                found = SInt32((UInt32(v) << 16) + UInt32(UInt16(h)));
            }
        }
    }
    return found;
}

// The brightness of the object's first picture drawn into a 16-bit world of its rectangle;
// false when the world cannot be made.
bool pictureBrightness(OBJ** object, const Rect& frame, std::uint64_t* sum) {
    GWorldPtr world = nullptr;
    // The world takes the frame as its bounds, so the picture is drawn and measured in the
    // object's own coordinates.
    if (NewGWorld(&world, 16, &frame, nullptr, nullptr, 0) != noErr || world == nullptr) return false;
    {
        const q7n::qd::SavedGWorld saved(world);
        // Without a picture the sum is that of the erased background, and the function still
        // succeeds.
        EraseRect(&frame);
        if (obj::picSlotCapacity(object) > 0)
            if (PicHandle picture = obj::picSlot(object, 0)) DrawPicture(picture, &frame);
    }
    *sum = brightnessSum(GetGWorldPixMap(world), frame);
    DisposeGWorld(world);
    return true;
}

// Bit i of the mask selects text i. Mask 10 picks texts 1 and 3: the first in brackets beside the
// mark, the second with "ppm" 10 pixels lower. Empty texts leave no gap, because shown counts only
// the labels drawn.
void drawMarkLabels(OBJ** object, const Rect& r, UInt32 labelMask) {
    char lines[8][kObjInfoTextSize] = {};
    char* texts[8];
    for (int i = 0; i < 8; ++i) texts[i] = lines[i];
    // The size must be set before StringWidth measures the text for its box.
    TextSize(kMarkLabelTextSize);
    if (!getObjInfo(object, texts)) return;
    int shown = 0;
    for (int i = 0; i < 8; ++i) {
        if ((labelMask & (1u << i)) == 0 || lines[i][0] == 0) continue;
        std::string text = lines[i];
        if (i == 1) text = "(" + text + ")";
        if (i == 2) text += "%";
        if (i == 3) text += "ppm";
        Str255 pascal{};
        // A Pascal string keeps its length in one byte, so longer text is cut at 255 bytes.
        pascal[0] = UInt8(std::min<std::size_t>(text.size(), 255));
        std::memcpy(pascal + 1, text.data(), pascal[0]);
        Rect box{short(r.top + kMarkLabelStep * shown), short(r.right + 1),
                 short(r.bottom + kMarkLabelStep * shown), short(r.right + 1 + StringWidth(pascal))};
        RGBColor foreground{};
        // The white patch needs its own colour; the text then returns to the foreground the caller
        // had set.
        GetForeColor(&foreground);
        RGBForeColor(&kMarkWhite);
        PaintRect(&box);
        RGBForeColor(&foreground);
        MoveTo(box.left, short(box.bottom - 1));
        DrawString(pascal);
        ++shown;
    }
}

} // namespace

void getGloval1Rect(OBJ** object, Rect* result) {
    // On a null argument or without a current view, the result stays as the caller left it, so
    // callers should initialise it.
    if (object == nullptr || result == nullptr) return;
    const GlobalView* g = currentGlobalView();
    if (g == nullptr) return;
    const globalview::GlobalZoomMemory& kept = globalview::globalZoomMemory();
    const globalview::PictureZoom zoom{kept.subScale, kept.getVrRect};
    *result = globalview::globalMarkRect(*g, object, zoom);
}

long drawObjPoint(const Rect* area, long mode, UInt8 stopOnClick) {
    const bool downAtStart = Button();
    FrameRect(area);
    RGBForeColor(&kMarkBlack);
    PenSize(2, 2);
    long count = 0;
    // Bit 2 is dropped before the mode is tested, so 4 acts as 0 and 6 as 2.
    const long m = mode & ~4L;
    const GlobalView* g = currentGlobalView();
    const UInt32 labelMask = g ? g->labelFlags & kMarkLabelBits : 0;
    const bool whole = globalview::globalZoomMemory().subScale == 1.0;
    const bool yellowMarks = prefs::read<SInt32>(kPrefYellowNgMarks) != 0;
    for (OBJ** o = getHeadObj(); o != nullptr; o = obj::next(o)) {
        if (stopOnClick) {
            CGrafPtr port = nullptr;
            GDHandle device = nullptr;
            GetGWorld(&port, &device);
            // Flushing before each object brings the marks drawn so far to the screen while the
            // loop can still be stopped.
            QDFlushPortBuffer(port, nullptr);
            if (!downAtStart && Button()) break;
        }
        const bool blinks = (**o).ngStopState != 0;
        // The word is cleared first and set to 1 only after the oval is drawn, so an object
        // skipped below keeps 0. The words after it then hold the mark's rectangle.
        if (blinks) (**o).kindWords144[0] = 0;
        const UInt32 flags = (**o).flags;
        const bool ng = (flags & kObjFlagNG) != 0;
        if ((flags & kObjFlagHidden) != 0 || (m == 0 && !ng)) continue;
        Rect r{};
        getGloval1Rect(o, &r);
        boardview::frameColor(ng ? 1 : 0);
        const bool visible = whole || RectInRect(&r, area);
        // Counting comes after the hidden and mode 0 tests but before the view and NG total tests,
        // so objects outside the area count although they get no mark.
        ++count;
        const UInt32 ngTotal = getTtlNgs(o);
        if (!visible || (m == 2 && ngTotal == 0)) continue;
        // Labels come before the magenta or yellow choice, so those colours affect only the oval.
        drawMarkLabels(o, r, labelMask);
        if (m != 0 && ngTotal != 0 && !ng)
            RGBForeColor(&kMarkMagenta);
        else if (ng && (**o).refCon != 0 && yellowMarks)
            RGBForeColor(&kMarkYellow);
        FrameOval(&r);
        if (blinks) {
            (**o).kindWords144[0] = 1;
            std::memcpy(&(**o).kindWords144[1], &r, sizeof r);
        }
    }
    // Reached after an early stop as well, so the port gets its black colour and one-pixel pen
    // back either way.
    RGBForeColor(&kMarkBlack);
    PenSize(1, 1);
    return count;
}

SInt32 seekObj(OBJ** object, CGrafPtr port) {
    if (object == nullptr || port == nullptr) return 0;
    PixMapHandle pm = GetPortPixMap(port);
    if (pm == nullptr || (**pm).baseAddr == nullptr) return 0;
    const short depth = (**pm).pixelSize;
    if (depth != 16 && depth != 32) return 0;
    const Rect frame = (**object).rect;
    const short w = short(frame.right - frame.left), h = short(frame.bottom - frame.top);
    std::uint64_t reference = 0;
    if (!pictureBrightness(object, frame, &reference)) return 0;
    short marginH = 0, marginV = 0;
    // A non-zero word overrides the preference. Its low byte is the horizontal margin and its high
    // byte the vertical: 0x0A14 gives 20 and 10. A zero byte leaves that axis without margin.
    if (const UInt16 margins = (**object).searchMargins; margins != 0) {
        marginH = short(margins & 0xFF);
        marginV = short(margins >> 8);
    } else if (const SInt32 divisor = prefs::read<SInt32>(kPrefFindAreaScale); divisor > 0) {
        // The margin is a fraction of the object's size: width 60 with divisor 3 adds 20 pixels on
        // each side.
        marginH = short(w / divisor);
        marginV = short(h / divisor);
    }
    Rect reach = frame;
    InsetRect(&reach, short(-marginH), short(-marginV));
    const Rect tv = boardview::currentTvRect();
    const Rect bounds = (**pm).bounds;
    // Clipping to the map's bounds keeps the table from reading pixels outside the map.
    if (!SectRect(&reach, &tv, &reach) || !SectRect(&reach, &bounds, &reach)) return 0;
    SeekArea a{reach, reach, w, h};
    // Half a window is taken off each side so that every window fits in reach. For reach 0 to 40
    // and width 20, centres run from 10 to 29, and the last window covers pixels 19 to 38.
    a.centres.left = short(a.centres.left + w / 2);
    a.centres.right = short(a.centres.right - w / 2);
    a.centres.top = short(a.centres.top + h / 2);
    a.centres.bottom = short(a.centres.bottom - h / 2);
    if (w <= 0 || h <= 0 || a.centres.left >= a.centres.right || a.centres.top >= a.centres.bottom) return 0;
    // A window's sum stays below 2^32 while its area times 93 (the brightest pixel) does.
    if (std::uint64_t(w) * std::uint64_t(h) * 93u < (std::uint64_t(1) << 32))
        return bestCentre<std::uint32_t>(pm, a, reference);
    // Windows of more than 46,182,444 pixels come here, with table entries twice as wide.
    return bestCentre<std::uint64_t>(pm, a, reference);
}

} // namespace q7n::ui
