// The second version of the lead-gap check, which is also the check of the third version (only the
// filter differs): the lead rectangle is copied into a 32-bit working image, optionally repaired
// at the end where a body or pad edge disturbs it (gap revision), then one pass filters and counts
// the gaps, checks their pitch, refreshes and binarises the image and traces every gap. A learned
// number of gaps can be enforced.
//
// Invariants: the working image and every temporary world live only inside one call; everything a
// temporary rotation changes in the object is put back before the check returns.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "checks/chip/lead_gap.h"
#include "checks/color/color_up.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/filters.h"
#include "imaging/filters/color_stats.h"
#include "imaging/filters/grade.h"
#include "imaging/filters/hi_class_grade.h"
#include "imaging/filters/red_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/cellaid/cell_aid_judge.h"
#include "inspection/filtering.h"
#include "inspection/marker_kernels.h"
#include "inspection/run_results.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_memory.h"
#include "model/objects/obj_record.h"
#include "model/settings/sys_config.h"
#include "model/turns/pix_turns.h"
#include "model/turns/turn_geometry.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// Kind-5 words of the object record, by meaning.
SInt16 lgv2GapLevel(OBJ** o) {
    // The accessors below read the record through the handle on each call, so they stay valid if
    // the object block has moved since the last one.
    return (**o).filterParam72;
}
UInt16 lgv2GapFlags(OBJ** o) {
    return UInt16((**o).filterFlags);
}
UInt16 lgv2Options(OBJ** o) {
    return (**o).flags204;
}
UInt8& lgv2GapCountLearned(OBJ** o) {
    // The record constants are byte offsets into the whole record, while the array starts at byte
    // 206, hence the subtraction. These three accessors return references so that the check can
    // store counts; use the reference at once and do not keep it across a call that may allocate.
    return (**o).kindBytes206[kObjGapExpected - 206];
}
UInt8& lgv2GapCountCheck(OBJ** o) {
    // The byte directly after the learned count holds the switch; checkLegShort tests only its
    // lowest bit.
    return (**o).kindBytes206[kObjGapExpected + 1 - 206];
}
UInt8& lgv2GapCountFound(OBJ** o) {
    return (**o).kindBytes206[kObjGapFound - 206];
}

// The first four masks are tested against the filter flags, whose bits 12 and 13 also carry the
// index of the pitch tolerance. The three option masks belong to flags204, a different word, so
// equal bit positions do not clash.
constexpr UInt16 kLgv2Smoothing = 0x0100;
constexpr UInt16 kLgv2Grading = 0x0200;
constexpr UInt16 kLgv2LocalContrast = 0x0400;
constexpr UInt16 kLgv2Arrange = 0x0800;
constexpr UInt16 kLgv2OptionBoost = 0x0001;
constexpr UInt16 kLgv2OptionRevision = 0x0002;
constexpr UInt16 kLgv2OptionTurnAlways = 0x0080;
constexpr UInt16 kLgv2Mark = 0x0201;
// White in 16-bit form: all three five-bit channels full, top bit clear.
constexpr UInt16 kLgv2White = 0x7FFF;

// CopyBits takes a colour pixel map in the place of a BitMap, which is why the cast is enough. The
// pointer comes from dereferencing a handle, so fetch it anew for each call.
BitMap* lgv2Bits(GWorldPtr w) {
    return reinterpret_cast<BitMap*>(*GetGWorldPixMap(w));
}

Rect lgv2Bounds(GWorldPtr w) {
    Rect r;
    GetPortBounds(w, &r);
    return r;
}

// Runs at the start of the check and again at the start of each counting pass, so points noted by
// a first attempt do not survive into the repeat after a second revision. Zeroing the field keeps
// a disposed handle from being disposed twice.
void lgv2EmptyShortList(OBJ** obj) {
    if (Handle list = q7n::obj::pointMem(obj)) DisposeHandle(list);
    (**obj).pointMem = 0;
}

void lgv2Paint(GWorldPtr w, Rect r, std::uint32_t argb) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const PixMap& p = **pm;
    // Clipping against the image bounds keeps the pixel writes inside the buffer; a rectangle
    // wholly outside paints nothing.
    if (!SectRect(&r, &p.bounds, &r)) return;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            UInt8* px = pixelAddress(pm, h, v);
            if (p.pixelSize == 32) {
                px[0] = UInt8(argb >> 24);
                px[1] = UInt8(argb >> 16);
                px[2] = UInt8(argb >> 8);
                px[3] = UInt8(argb);
            } else {
                // The top five bits of each channel are packed as 1-5-5-5 with the top bit zero:
                // 0xFFFF0000 gives red 31, so the stored word is 0x7C00, high byte first.
                const unsigned w16 =
                    ((argb >> 19) & 31) << 10 | ((argb >> 11) & 31) << 5 | ((argb >> 3) & 31);
                px[0] = UInt8(w16 >> 8);
                px[1] = UInt8(w16);
            }
        }
}

// A one-pixel frame just inside f.
void lgv2Frame(GWorldPtr w, const Rect& f, std::uint32_t argb) {
    // Right and bottom are exclusive edges, so the last row and column lie at bottom - 1 and right
    // - 1. An empty rectangle would otherwise give strips outside itself.
    if (EmptyRect(&f)) return;
    lgv2Paint(w, Rect{f.top, f.left, short(f.top + 1), f.right}, argb);
    lgv2Paint(w, Rect{short(f.bottom - 1), f.left, f.bottom, f.right}, argb);
    lgv2Paint(w, Rect{f.top, f.left, f.bottom, short(f.left + 1)}, argb);
    lgv2Paint(w, Rect{f.top, short(f.right - 1), f.bottom, f.right}, argb);
}

void lgv2PaintBlack(GWorldPtr w, const Rect& r) {
    lgv2Paint(w, r, 0xFF000000u);
}

// A gap revision: the target stretch across the lead row is blackened and the stretch of the same
// length at the other end of the row copied over it; the source stretch.
Rect lgv2ReviseTarget(GWorldPtr work, const Rect& target, bool tall, short nearEnd, short farEnd) {
    Rect source = target;
    // In a tall lead rectangle the stretch is measured in columns, otherwise in rows; the other
    // direction is always taken over whole from the target.
    const short extent = short(tall ? target.right - target.left : target.bottom - target.top);
    const short tNear = tall ? target.left : target.top;
    short* sNear = tall ? &source.left : &source.top;
    short* sFar = tall ? &source.right : &source.bottom;
    // The source is all of the row that the target leaves free. In a row from 0 to 20, a target 0
    // to 5 gives the source 5 to 20, and a target 13 to 20 gives 0 to 13. CopyBits scales where
    // the two lengths differ.
    if (tNear == nearEnd) {
        *sNear = short(nearEnd + extent);
        *sFar = farEnd;
    } else {
        *sNear = nearEnd;
        *sFar = short(farEnd - extent);
    }
    lgv2PaintBlack(work, target);
    // If the target covers the entire row, nothing is left to copy and the stretch stays black.
    if (!EmptyRect(&source)) CopyBits(lgv2Bits(work), lgv2Bits(work), &source, &target, srcCopy, nullptr);
    return source;
}

void lgv2InvertRect(GWorldPtr w, Rect r) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const PixMap& p = **pm;
    if (!SectRect(&r, &p.bounds, &r)) return;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            UInt8* px = pixelAddress(pm, h, v);
            if (p.pixelSize == 32) {
                // Only the colour bytes are inverted; byte 0 is left as it is.
                px[1] = UInt8(~px[1]);
                px[2] = UInt8(~px[2]);
                px[3] = UInt8(~px[3]);
            } else {
                // The mask 0x7F spares the top bit of the 16-bit word, which belongs to no colour
                // channel.
                px[0] = UInt8(px[0] ^ 0x7F);
                px[1] = UInt8(~px[1]);
            }
        }
}

// Lighting image 4 judges the red plane as grey: red copied into green and blue.
void lgv2RedAsGrey(GWorldPtr w, Rect r) {
    PixMapHandle pm = GetGWorldPixMap(w);
    const PixMap& p = **pm;
    if (!SectRect(&r, &p.bounds, &r)) return;
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            UInt8* px = pixelAddress(pm, h, v);
            if (p.pixelSize == 32) {
                px[2] = px[3] = px[1];
            } else {
                const unsigned w16 = unsigned(px[0]) << 8 | px[1];
                const unsigned red = (w16 >> 10) & 31;
                // The five red bits are repeated in the green and blue places and the top bit is
                // kept: a word with red 10 becomes 10, 10, 10.
                const unsigned out = (w16 & 0x8000) | red << 10 | red << 5 | red;
                px[0] = UInt8(out >> 8);
                px[1] = UInt8(out);
            }
        }
}

// A new world over r at the depth; null (the out-of-memory message shown) when it cannot be had.
GWorldPtr lgv2NewWorld(short depth, const Rect& r) {
    // The estimate rounds each row up to a multiple of 32 bytes: ten pixels at 32 bits are 40
    // bytes and count as 64. It serves only the memory check; NewGWorld chooses its own row
    // length.
    const long bytes = long(r.bottom - r.top) * long(((r.right - r.left) * (depth / 8) + 31) & ~31);
    if (!memOverCheck(bytes)) return nullptr; // the check showed the message
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, depth, &r, nullptr, nullptr, 0) != noErr || !w) {
        memLessMsg();
        return nullptr;
    }
    return w;
}

// Copies the lead rectangle of the source into the working image, turned when the object is.
void lgv2CopyLead(GWorldPtr from, GWorldPtr work, const Rect& lead, OBJ** obj) {
    // When the source is the working image itself the call does nothing. The counting pass relies
    // on this for objects judged in a lighting image, whose refresh has already been made from the
    // saved copy.
    if (!from || from == work) return;
    if ((**obj).rollRectFlag)
        CopyBitsAngleA(GetGWorldPixMap(from), GetGWorldPixMap(work), &lead, (**obj).rollAngle, 0, 0);
    else
        CopyBits(lgv2Bits(from), lgv2Bits(work), &lead, &lead, srcCopy, nullptr);
}

// The object temporarily turned for one check, and everything needed to put it back.
struct Lgv2TempTurn {
    // While this is false the other fields carry nothing and undoing is a no-op, so callers can
    // undo on each exit without testing first.
    bool made = false;
    Rect rect{0, 0, 0, 0};
    Rect base{0, 0, 0, 0};
    SInt16 rotated = 0;
    SInt16 angle = 0;
    UInt32 poly = 0;
};

// Presents an object that has an angle but is not marked as turned as a turned one: the upright
// rectangle moves to rect2, rect becomes the box of the turned polygon, and the angle changes
// sign. The result must be handed to lgv2UndoTurn on each way out.
Lgv2TempTurn lgv2TurnForCheck(OBJ** obj) {
    Lgv2TempTurn t;
    OBJ& o = **obj;
    if (o.rollRectFlag || o.rollAngle == 0) return t;
    const bool inNoList = o.next == 0 && o.prev == 0;
    // An object that already has a polygon and is linked in a list is left alone unless its option
    // asks for turning every time. Unlinked objects are turned regardless.
    if (o.poly != 0 && !inNoList && !(o.flags204 & kLgv2OptionTurnAlways)) return t;
    t.made = true;
    t.rect = o.rect;
    t.base = o.rect2;
    t.rotated = o.rollRectFlag;
    t.angle = o.rollAngle;
    t.poly = o.poly;
    // The old values are saved before this allocation, and the object is reached through its
    // handle afterwards, because allocating may move the block that o refers to.
    PolyHandle poly = reinterpret_cast<PolyHandle>(NewHandleClear(sizeof(MacPolygon) + 4 * sizeof(Point)));
    (**obj).rect2 = t.rect;
    // Without the polygon, rect and poly keep their old values, but the flag and angle are still
    // set, so the check goes on with rect2 as its rectangle.
    if (poly) {
        rectPoly(poly, &t.rect);
        const Rect box = rollPoly(poly, -t.angle, nullptr);
        (**obj).rect = box;
        (**obj).poly = q7n::HandleToId(reinterpret_cast<Handle>(poly));
    }
    (**obj).rollRectFlag = 1;
    (**obj).rollAngle = SInt16(-t.angle);
    return t;
}

void lgv2UndoTurn(OBJ** obj, const Lgv2TempTurn& t) {
    if (!t.made) return;
    // A differing polygon can only be the one made for this check, so it is disposed here; if its
    // allocation failed the fields are equal and the object's own polygon is kept.
    if ((**obj).poly != t.poly) {
        DisposeHandle(q7n::IdToHandle((**obj).poly));
        (**obj).poly = t.poly;
    }
    (**obj).rect = t.rect;
    (**obj).rect2 = t.base;
    (**obj).rollRectFlag = t.rotated;
    (**obj).rollAngle = t.angle;
}

// r moved (not resized) so that it lies inside bounds where it fits.
void lgv2MoveInside(Rect* r, const Rect& bounds) {
    short dh = 0, dv = 0;
    if (r->right > bounds.right) dh = short(bounds.right - r->right);
    // The left edge is tested last and wins when the rectangle is too wide. With bounds 0 to 10
    // and a rectangle 5 to 25, the right edge asks for -15, which would put left at -10, so the
    // shift becomes -5. Rows work the same way with top.
    if (r->left + dh < bounds.left) dh = short(bounds.left - r->left);
    if (r->bottom > bounds.bottom) dv = short(bounds.bottom - r->bottom);
    if (r->top + dv < bounds.top) dv = short(bounds.top - r->top);
    OffsetRect(r, dh, dv);
}

bool lgv2Inside(const Rect& r, const Rect& bounds) {
    return r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right &&
           r.bottom <= bounds.bottom;
}

// The centre of r re-placed at its own centre turned by degrees about the centre of about.
void lgv2RecentreTurned(Rect* r, const Rect& about, short degrees) {
    // Only the centre is turned; the rectangle keeps its size and stays upright, because the
    // turning of the pixels is left to the angled copy.
    Point c{short((r->top + r->bottom) / 2), short((r->left + r->right) / 2)};
    const Point before = c;
    rollPoint((about.left + about.right) / 2.0, (about.top + about.bottom) / 2.0, degrees, &c);
    OffsetRect(r, short(c.h - before.h), short(c.v - before.v));
}

} // namespace

// The two low bits of the index pick the percentage, and both limits are taken from the
// whole-number average pitch. A pitch sum of 60 over 4 gaps averages 20: index 0 (50 percent)
// allows 10 to 30, index 3 (20 percent) allows 4 to 24.
LeadGapPitchLimits leadGapPitchLimits(SInt16 pitchSum, int gaps, int toleranceIndex) {
    static constexpr int kPercent[4] = {50, 40, 30, 20};
    const int t = kPercent[toleranceIndex & 3];
    LeadGapPitchLimits l;
    // Fewer than two gaps have no pitch, and the division below would be by zero for one gap; the
    // limits are returned as constructed.
    if (gaps < 2) return l;
    const long a = pitchSum / (gaps - 1);
    l.average = a;
    l.lower = a * t / 100;
    l.upper = a * (100 + t) / 100;
    return l;
}

// Prepares the object and a private working image, runs the counting pass, repeats it once with
// the other end revised if too few gaps came out, and then applies the learned count. It returns
// -1 when the check could not be carried out, 0 for a pass and a positive value for a failure.
short ICLeadGap2::checkLegShort(WindowRef window, GWorldPtr world, OBJ** obj) {
    if (!world || !obj || !*obj) return -1;
    if (inspectBreak(window)) return -1;
    lgv2EmptyShortList(obj);

    // From here on each return has to undo the turn, or the object would keep the temporary
    // rectangle, polygon and angle.
    const Lgv2TempTurn turn = lgv2TurnForCheck(obj);
    const bool rotated = (**obj).rollRectFlag != 0;
    // For a turned object rect is only the enclosing box; the upright rectangle of the lead row is
    // rect2.
    Rect lead = rotated ? (**obj).rect2 : (**obj).rect;
    getCellOffset(obj, &lead);
    const Rect worldBounds = lgv2Bounds(world);
    if (!turn.made && !lgv2Inside(lead, worldBounds)) lgv2MoveInside(&lead, worldBounds);

    if ((**obj).searchMargins != 0) {
        const SInt32 found =
            rotated ? findLeadBlockAngle(world, obj, &lead) : findLeadBlock(world, obj, &lead);
        if (found == -1) {
            lgv2UndoTurn(obj, turn);
            return -1;
        }
        const Rect own = rotated ? (**obj).rect2 : (**obj).rect;
        // The displacement found by the search is stored as two bytes, rows low and columns high:
        // 3 rows and 2 columns give 515. A negative shift wraps, so -1 is stored as 255. It is
        // taken before the recentring below, so it is in the unturned direction.
        const UInt8 rows = UInt8(lead.top - own.top);
        const UInt8 cols = UInt8(lead.left - own.left);
        (**obj).kindWord184 = SInt16(UInt16(rows + 256 * cols));
        if (rotated) lgv2RecentreTurned(&lead, (**obj).rect2, (**obj).rollAngle);
    }

    // A working image that cannot be made fails the object rather than passing it unjudged.
    GWorldPtr work = lgv2NewWorld(32, lead);
    if (!work) {
        lgv2UndoTurn(obj, turn);
        return -1;
    }
    // The caller's image is only borrowed: the counting pass and reviseGapAgain read the untouched
    // picture from it, and it is cleared again before returning.
    imageWorld = world;
    // The working image has the lead rectangle as its bounds, so the same coordinates address the
    // same place in both images.
    lgv2CopyLead(world, work, lead, obj);
    if (gHasDOAL && (**obj).worldNo == 3) lgv2InvertRect(work, lead);

    (**obj).filterParam68 = SInt16(kLgv2Mark);
    shadeLevel = (**obj).searchMargin;
    LockPixels(GetGWorldPixMap(work));
    // Empty rectangles mean that there is no revision. They must be cleared first because
    // reviseGap may be skipped or find nothing, and rectangles from an earlier object would then
    // be copied into this one.
    revisionTarget = leadRect = revisionTarget2 = revisionSource = firstRevision = Rect{0, 0, 0, 0};

    if (lgv2Options(obj) & kLgv2OptionRevision) reviseGap(work);
    const short highSpeed = isHiSpeedMode() ? 1 : 0;
    short result = checkLegShortSub(work, obj, &lead, Analysis, highSpeed, 0);
    // 0x7fff reports fewer than two gaps. A repeat makes sense only if a first revision was made,
    // since it may have covered the wrong end of the row.
    if (result == 0x7fff && !EmptyRect(&firstRevision)) {
        reviseGapAgain(work, obj, lead);
        result = checkLegShortSub(work, obj, &lead, Analysis, highSpeed, 0);
    }
    UnlockPixels(GetGWorldPixMap(work));

    lgv2GapCountFound(obj) = 0;
    // The count is judged only after an otherwise passed check. A learned count of zero means not
    // learned yet, so the first good object teaches it. With 12 learned and 11 found, the 11 is
    // kept in the record and the object fails.
    if (result == 0 && (lgv2GapCountCheck(obj) & 1)) {
        if (lgv2GapCountLearned(obj) == 0) {
            lgv2GapCountLearned(obj) = UInt8(gapCount & 0xFF);
        } else if (gapCount != lgv2GapCountLearned(obj)) {
            lgv2GapCountFound(obj) = UInt8(gapCount & 0xFF);
            result = 1;
        }
    }

    leadRect = revisionTarget2 = revisionSource = Rect{0, 0, 0, 0};
    debugDisplay = 0;
    imageWorld = nullptr;
    lgv2UndoTurn(obj, turn);
    DisposeGWorld(work);
    return result;
}

// Looks for a bright line running the full length of the lead row, as a body or pad edge gives,
// and covers the row from that line to the nearer end with picture from the rest. Returns false,
// with the working image unchanged, if no such line is found or memory is short.
bool ICLeadGap2::reviseGap(GWorldPtr work) {
    const Rect lead = lgv2Bounds(work);
    const int width = lead.right - lead.left, height = lead.bottom - lead.top;
    if (width <= 0 || height <= 0) return false;
    const bool tall = width < height;
    leadRect = lead;

    // The search works on a copy, because the edge image is blended into it and the working image
    // has to keep its real grey levels.
    GWorldPtr r = lgv2NewWorld(32, lead);
    if (!r) return false;
    CopyBits(lgv2Bits(work), lgv2Bits(r), &lead, &lead, srcCopy, nullptr);
    vImage_Buffer buffer{};
    GWorld2vImage_Buffer(r, lead, &buffer);
    // The edge image strengthens the edges of the body or pad so that its end shows in the profile.
    std::vector<UInt8> edges(std::size_t(buffer.rowBytes) * buffer.height);
    auto* pixels = static_cast<UInt8*>(buffer.data);
    std::copy(pixels, pixels + edges.size(), edges.begin());
    vImage_Buffer edge = buffer;
    edge.data = edges.data();
    Sobel2(&edge, -1, tall ? 0 : 1);
    // Each colour byte keeps the brighter of picture and edge image; byte 0 of the pixel is left
    // out.
    for (std::size_t y = 0; y < buffer.height; ++y)
        for (std::size_t x = 0; x < buffer.width; ++x)
            for (int c = 1; c < 4; ++c) {
                const std::size_t at = y * buffer.rowBytes + x * 4 + std::size_t(c);
                pixels[at] = std::max(pixels[at], edges[at]);
            }

    // Profile: tall rows give one value per column, wide ones one per row.
    const int n = tall ? width : height;
    const int across = tall ? height : width;
    std::vector<double> value(std::size_t(n), 0.0);
    // The value of a line is its mean brightness less its mean deviation, read from the first
    // colour byte. A line evenly at 255 gives 1.0; one half at 255 and half at 0 has mean 0.5 and
    // deviation 0.5 and gives 0. Lines crossing leads and gaps therefore score low, an unbroken
    // edge high.
    for (int i = 0; i < n; ++i) {
        double m = 0;
        for (int k = 0; k < across; ++k) {
            const int x = tall ? i : k, y = tall ? k : i;
            m += pixels[std::size_t(y) * buffer.rowBytes + std::size_t(x) * 4 + 1] / 255.0;
        }
        m /= across;
        double d = 0;
        for (int k = 0; k < across; ++k) {
            const int x = tall ? i : k, y = tall ? k : i;
            d += std::fabs(m - pixels[std::size_t(y) * buffer.rowBytes + std::size_t(x) * 4 + 1] / 255.0);
        }
        value[std::size_t(i)] = m - d / across;
    }
    int best = -1;
    // The comparison is strict, so the first of several equal lines is kept.
    for (int i = 0; i < n; ++i)
        if (value[std::size_t(i)] > 0.33 && (best < 0 || value[std::size_t(i)] > value[std::size_t(best)]))
            best = i;
    if (best < 0) {
        DisposeGWorld(r);
        return false;
    }
    const short nearEnd = tall ? lead.left : lead.top;
    const short farEnd = tall ? lead.right : lead.bottom;
    Rect target = lead;
    short* tNear = tall ? &target.left : &target.top;
    short* tFar = tall ? &target.right : &target.bottom;
    int e = best;
    // The strongest line decides which end is disturbed; the scan from the middle outwards then
    // finds where the disturbance begins, and two more lines are added as margin. With 20 lines,
    // the best at 17 and the first above 0.33 at 15, the target is 13 to 20.
    if (best > n / 2) {
        for (int i = n / 2; i < n; ++i)
            if (value[std::size_t(i)] > 0.33) {
                e = i;
                break;
            }
        *tNear = short(std::max<int>(nearEnd, nearEnd + e - 2));
        *tFar = farEnd;
    } else {
        for (int i = n / 2; i >= 1; --i)
            if (value[std::size_t(i)] > 0.33) {
                e = i;
                break;
            }
        *tNear = nearEnd;
        *tFar = short(std::min<int>(farEnd, nearEnd + e + 2));
    }
    const Rect source = lgv2ReviseTarget(work, target, tall, nearEnd, farEnd);
    revisionTarget = revisionTarget2 = target;
    revisionSource = source;
    // Kept apart from the working rectangles because checkLegShort uses it to decide on a repeat
    // and reviseGapAgain to choose the opposite end.
    firstRevision = target;
    debugRevisionGap(r);
    DisposeGWorld(r);
    return true;
}

// Second attempt, with the revision moved to the other end of the row. It depends on imageWorld
// and firstRevision still being set from the first attempt.
void ICLeadGap2::reviseGapAgain(GWorldPtr work, OBJ** obj, const Rect& lead) {
    // The working image has been revised, filtered and binarised by now, so the picture is fetched
    // again, and the inversion has to be repeated on it.
    lgv2CopyLead(imageWorld, work, lead, obj);
    if (gHasDOAL && (**obj).worldNo == 3) lgv2InvertRect(work, lead);
    const bool tall = (lead.right - lead.left) < (lead.bottom - lead.top);
    const short nearEnd = tall ? lead.left : lead.top;
    const short farEnd = tall ? lead.right : lead.bottom;
    const short firstNear = tall ? firstRevision.left : firstRevision.top;
    const short firstFar = tall ? firstRevision.right : firstRevision.bottom;
    const int E = farEnd - nearEnd;
    const int h = firstFar - firstNear;
    // The new target covers what the first one left free plus five lines of overlap. In a row of
    // 20 with a first revision of 0 to 7 this is 18 lines, so the target is 2 to 20 and the source
    // 0 to 2. The clamps hold it inside the row when the first stretch was five lines or less.
    const int lines = E + 5 - h;
    Rect target = firstRevision;
    short* tNear = tall ? &target.left : &target.top;
    short* tFar = tall ? &target.right : &target.bottom;
    if (firstNear == nearEnd) {
        *tFar = farEnd;
        *tNear = short(std::max<int>(nearEnd, farEnd - lines));
    } else {
        *tNear = nearEnd;
        *tFar = short(std::min<int>(farEnd, nearEnd + lines));
    }
    const Rect source = lgv2ReviseTarget(work, target, tall, nearEnd, farEnd);
    revisionTarget = revisionTarget2 = target;
    revisionSource = source;
    debugRevisionGap(work);
}

// Counts the gaps in a filtered image, checks their pitch, then restores the picture and traces
// each gap at the object's own level. The result is -1 on failure, 0x7fff for fewer than two gaps,
// and otherwise the number of bad pitches plus the number of gaps whose trace returned 0.
short ICLeadGap2::checkLegShortSub(GWorldPtr work, OBJ** obj, Rect* lead, short analysis, short highSpeed,
                                   short previewFlag) {
    if (!work || !obj || !lead) return -1;
    (void)highSpeed;
    lgv2EmptyShortList(obj);

    // The refresh source: the current image world, or the live picture for zoomed objects; an
    // object judged in a lighting image refreshes from its own copy.
    GWorldPtr source = gWorld ? gWorld : imageWorld;
    const bool seconds = gRedWorldPtr && gRedWorldPtr == gVDWorld && gWorld2 && gVDWorld2;
    if (seconds) source = gWorld2;
    if (gWorld && gWorld != gVDWorld) {
        if ((**obj).flags & kObjFlagZoomed)
            source = seconds ? gVDWorld2 : gVDWorld;
        else if (gNowDZoom2 == 1)
            VDWorld2WorldToCenter();
    }
    // Without a current world the second world may still have been chosen above; the picture
    // passed to the check takes precedence then.
    if (imageWorld && source != imageWorld && !gWorld) source = imageWorld;

    GWorldPtr saved = nullptr;
    if ((**obj).rollRectFlag) {
        (**obj).worldNo = 0;
    } else if ((**obj).worldNo != 0) {
        if ((**obj).worldNo == 4) lgv2RedAsGrey(work, *lead);
        // Inversion and red plane exist only in the working image, so a refresh from the camera
        // picture would lose them. A copy is saved before filtering and the source is set to the
        // working image, which turns the later lgv2CopyLead into a no-op.
        saved = lgv2NewWorld((**GetGWorldPixMap(work)).pixelSize, *lead);
        if (saved) CopyBits(lgv2Bits(work), lgv2Bits(saved), lead, lead, srcCopy, nullptr);
        source = work;
    }

    debugRevisionGap(work);
    if (Filtering(work, obj, lead) == 0) {
        if (saved) DisposeGWorld(saved);
        return -1;
    }
    PixMapHandle pm = GetGWorldPixMap(work);
    std::vector<Rect> runs(kLeadGapRuns);
    std::vector<SInt16> values(kLeadGapRuns);
    // Fills one rectangle and one position along the row for each gap; both arrays hold
    // kLeadGapRuns entries.
    short n = countLegs(pm, *lead, runs.data(), values.data());
    if (lgv2GapFlags(obj) & kLgv2Arrange) arrangeLegs(*lead, &n, runs.data(), values.data());

    short result = n == 0 ? short(0x7fff) : short(0);
    // One gap has no pitch and ends the pass here; with none at all the code runs on, traces
    // nothing and sets gapCount to 0.
    if (n == 1) {
        if (saved) DisposeGWorld(saved);
        return 0x7fff;
    }
    if (n >= 2) {
        long sum = 0;
        // The differences add up to last position minus first: 10, 30 and 50 give 40, an average
        // pitch of 20 over two steps.
        for (int i = 0; i + 1 < n; ++i) sum += values[std::size_t(i + 1)] - values[std::size_t(i)];
        const LeadGapPitchLimits limits = leadGapPitchLimits(SInt16(sum), n, (lgv2GapFlags(obj) >> 12) & 3);
        for (int i = 0; i + 1 < n; ++i) {
            const long p = values[std::size_t(i + 1)] - values[std::size_t(i)];
            if (p <= limits.upper && p >= limits.lower) continue;
            Rect both;
            UnionRect(&runs[std::size_t(i)], &runs[std::size_t(i + 1)], &both);
            LegShortInfo entry;
            entry.type = 2;
            // Only top and left are used, as a point midway across the two gaps and the lead
            // between them; the preview draws its oval around this point.
            entry.rect = Rect{short((both.top + both.bottom) / 2), short((both.left + both.right) / 2), 0, 0};
            if (!addShortPoint(obj, entry)) {
                if (saved) DisposeGWorld(saved);
                return -1;
            }
            ++result;
        }
    }

    // Refresh the picture for tracing.
    if (saved) {
        // Filtering has replaced the grey levels that tracing needs, so the saved picture is put
        // back, and the revised stretch is copied again.
        CopyBits(lgv2Bits(saved), lgv2Bits(work), lead, lead, srcCopy, nullptr);
        DisposeGWorld(saved);
        makeRevisionGap(work);
    }
    debugRevisionGap(work);
    lgv2CopyLead(source, work, *lead, obj);
    // A fresh copy from the source shows the disturbed end again, so the revision must be repeated
    // after it.
    makeRevisionGap(work);
    debugRevisionGap(work);
    // The target is blackened once and then cleared, while revisionTarget2 remains for the copy
    // that follows. Where the source is empty that copy does nothing and the stretch stays black.
    if (!EmptyRect(&revisionTarget)) {
        lgv2PaintBlack(work, revisionTarget);
        revisionTarget = Rect{0, 0, 0, 0};
    }
    makeRevisionGap(work);
    debugRevisionGap(work);

    if (lgv2GapFlags(obj) & kLgv2Grading) Grade(pm, lead);
    if (lgv2GapFlags(obj) & kLgv2LocalContrast) ALC4(pm, lead);
    if (lgv2Options(obj) & kLgv2OptionBoost) {
        Grade(pm, lead);
        ColorUp(work, *lead, -24, -24, -24);
    }
    // Turns the object's gap level into a percentage that falls as the level rises: -15 gives 100,
    // 0 gives 54 (1500 / 32 is 46) and 17 gives 0. Counting used a fixed 60 instead, so this
    // setting affects tracing only.
    const long level = 100 - (long(lgv2GapLevel(obj)) * 100 + 1500) / 32;
    toBandWhite(pm, lead, 4, level, 0, 0, 0);

    const bool wide = (lead->right - lead->left) > (lead->bottom - lead->top);
    const Rect workBounds = lgv2Bounds(work);
    if (!analysis) {
        if (n == 0) {
            gapCount = 0;
            return result;
        }
        for (int j = 0; j < n; ++j) {
            Rect gap;
            // Arranged gaps may reach past the image, so each is clipped first; one lying wholly
            // outside becomes an empty rectangle.
            if (!SectRect(&runs[std::size_t(j)], &workBounds, &gap)) gap = Rect{0, 0, 0, 0};
            if (lgv2GapFlags(obj) & kLgv2Smoothing) smash1WhiteDot(pm, gap, kLgv2White, wide);
            const short traced = findBypath2(pm, gap, wide, obj, false);
            if (traced == 0) ++result;
            // A trace that could not be carried out discards the failures counted so far and ends
            // the loop, so that -1 is returned unmixed.
            if (traced == -1) {
                result = -1;
                break;
            }
        }
    } else {
        // The traces are drawn into a copy, which becomes the preview image.
        GWorldPtr shown = lgv2NewWorld((**pm).pixelSize, workBounds);
        // If the copy cannot be made the gaps are still traced and judged; only the drawing is
        // left out.
        if (shown) CopyBits(lgv2Bits(work), lgv2Bits(shown), &workBounds, &workBounds, srcCopy, nullptr);
        const q7n::qd::SavedGWorld savedWorld(shown);
        const RGBColor green{0, 0xFFFF, 0};
        RGBForeColor(&green);
        for (int j = 0; j < n; ++j) {
            Rect gap;
            if (!SectRect(&runs[std::size_t(j)], &workBounds, &gap)) gap = Rect{0, 0, 0, 0};
            if (lgv2GapFlags(obj) & kLgv2Smoothing) {
                // Both images are smoothed alike so that the one shown matches the one being
                // traced.
                if (shown) smash1WhiteDot(GetGWorldPixMap(shown), gap, kLgv2White, wide);
                smash1WhiteDot(pm, gap, kLgv2White, wide);
            }
            const short traced = findBypath2(pm, gap, wide, obj, true);
            if (traced == 0) {
                ++result;
                if (!previewFlag && shown) lgv2Frame(shown, gap, 0xFFFF0000u);
            }
            if (traced == -1) {
                result = -1;
                break;
            }
        }
        if (shown && previewFlag) {
            if (result > 0) {
                const RGBColor red{0xFFFF, 0, 0};
                RGBForeColor(&red);
                PenSize(2, 2);
                if (Handle list = q7n::obj::pointMem(obj)) {
                    const long count = GetHandleSize(list) / long(sizeof(LegShortInfo));
                    for (long i = 0; i < count; ++i) {
                        LegShortInfo e;
                        // The entry is copied out by value and the handle dereferenced anew at
                        // each step, since the drawing call in the loop may move memory.
                        std::memcpy(&e, *list + i * long(sizeof(LegShortInfo)), sizeof e);
                        if (e.type != 2) continue;
                        const Rect oval{short(e.rect.top - 4), short(e.rect.left - 4), short(e.rect.top + 4),
                                        short(e.rect.left + 4)};
                        FrameOval(&oval);
                    }
                }
                PenSize(1, 1);
            }
            // The leads (between consecutive gaps, and after the last one) tinted blue.
            for (int j = 0; j < n; ++j) {
                // Each stretch runs from the end of one gap to the start of the next, or to the
                // end of the row after the last; the part before the first gap is not tinted.
                // Touching or overlapping gaps give an empty stretch, which is skipped.
                Rect leadPart = *lead;
                const Rect& g = runs[std::size_t(j)];
                if (wide) {
                    leadPart.left = g.right;
                    leadPart.right = j + 1 < n ? runs[std::size_t(j + 1)].left : lead->right;
                } else {
                    leadPart.top = g.bottom;
                    leadPart.bottom = j + 1 < n ? runs[std::size_t(j + 1)].top : lead->bottom;
                }
                if (EmptyRect(&leadPart)) continue;
                PixMapHandle spm = GetGWorldPixMap(shown);
                Rect r;
                if (!SectRect(&leadPart, &(**spm).bounds, &r)) continue;
                for (int v = r.top; v < r.bottom; ++v)
                    for (int h = r.left; h < r.right; ++h) {
                        UInt8* px = pixelAddress(spm, h, v);
                        if ((**spm).pixelSize == 32) {
                            // Red and green are halved and blue is moved halfway to 255: 200, 100,
                            // 50 becomes 100, 50, 152, so the picture stays visible under the
                            // tint.
                            px[1] = UInt8(px[1] / 2);
                            px[2] = UInt8(px[2] / 2);
                            px[3] = UInt8((px[3] + 255) / 2);
                        }
                    }
            }
            // CopyBits colours what it transfers with the current foreground colour, so the green
            // or red pen has to be black again before the copy.
            ForeColor(blackColor);
            CopyBits(lgv2Bits(shown), lgv2Bits(work), &workBounds, &workBounds, srcCopy, nullptr);
        }
        ForeColor(blackColor);
        if (shown) DisposeGWorld(shown);
    }
    debugRevisionGap(work);
    // checkLegShort compares this number with the learned count after the pass.
    gapCount = n;
    return result;
}

// Evens out the counted gaps: drops slivers and runs far shorter than the average, joins slightly
// short ones to a neighbour they nearly touch, and finally gives all the average width about their
// own centres. Count, rectangles and positions are rewritten in place and stay in step.
void ICLeadGap2::arrangeLegs(const Rect& lead, short* count, Rect* runs, SInt16* values) {
    constexpr SInt16 kRemove = -10000;
    const bool wide = (lead.right - lead.left) > (lead.bottom - lead.top);
    auto extent = [wide](const Rect& r) { return wide ? r.right - r.left : r.bottom - r.top; };
    short n = *count;
    long a = 0;
    for (int pass = 0; pass < 5; ++pass) {
        // A removed run's place is taken by the next one, which is looked at in the next pass.
        for (int i = 0; i < n; ++i) {
            // Runs narrower than two pixels are dropped at once; the mark also drops the runs that
            // the first pass judged too short.
            if (extent(runs[i]) < 2) values[i] = kRemove;
            if (values[i] != kRemove) continue;
            for (int k = i; k + 1 < n; ++k) {
                runs[k] = runs[k + 1];
                values[k] = values[k + 1];
            }
            --n;
        }
        // The average below divides by n, so an emptied list has to leave here.
        if (n <= 0) {
            *count = 0;
            values[0] = 0;
            return;
        }
        SInt16 sum = 0;
        for (int i = 0; i < n; ++i) sum = SInt16(sum + extent(runs[i]));
        a = sum / n;
        // Joining and marking happen only in the first pass; the later passes carry out the
        // removals and recompute the average from what remains.
        if (pass != 0) continue;
        for (int u = 0; u < n; ++u) {
            const long h = (extent(runs[u]) - a) / 2;
            if (h >= 0) continue;
            // With an average of 20, a run of 14 has h = -3 and is grown by 3 on each side to look
            // for a neighbour, while a run of 10 has h = -5, fails the test against 5 and is
            // marked for removal.
            if (-h < a / 4) {
                Rect grown = runs[u];
                if (wide)
                    InsetRect(&grown, short(h), 0);
                else
                    InsetRect(&grown, 0, short(h));
                for (int v = 0; v < n; ++v) {
                    // A run already joined in this pass is no partner for another one.
                    if (v == u || values[v] == -1) continue;
                    Rect meet;
                    if (!SectRect(&grown, &runs[v], &meet)) continue;
                    UnionRect(&runs[v], &runs[u], &runs[v]);
                    values[u] = -1;
                    break;
                }
            } else {
                values[u] = kRemove;
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        Rect& r = runs[i];
        // Half the excess is taken off each side, or added where the run is short: with an average
        // of 12, a run from 10 to 26 becomes 12 to 24 with its position at 18. Clipping to the
        // lead rectangle comes before the position is computed, so a run at the border is centred
        // on its visible part.
        const short in = short((extent(r) - a) / 2);
        if (wide) {
            r.left = short(r.left + in);
            r.right = short(r.right - in);
            r.left = std::max(r.left, lead.left);
            r.right = std::min(r.right, lead.right);
            values[i] = short((r.left + r.right) / 2);
        } else {
            r.top = short(r.top + in);
            r.bottom = short(r.bottom - in);
            r.top = std::max(r.top, lead.top);
            r.bottom = std::min(r.bottom, lead.bottom);
            values[i] = short((r.top + r.bottom) / 2);
        }
    }
    // A zero follows the last position if the array still has room for it.
    if (n < kLeadGapRuns) values[n] = 0;
    *count = n;
}

// Prepares the working image for countLegs. The order matters: grading and the object's own filter
// need grey levels, and averaging must come before the final step at the fixed level 60, which
// binarises the image. This is why the picture has to be refreshed before tracing.
SInt32 ICLeadGap2::Filtering(GWorldPtr world, OBJ** obj, Rect* r) {
    PixMapHandle pm = GetGWorldPixMap(world);
    if (lgv2GapFlags(obj) & kLgv2Grading) hiClassGrade5(pm, r);
    filtering(world, lgv2Bounds(world), nullptr, obj, 1);
    averaging(pm, r, 1001);
    toBandWhite(pm, r, 4, 60, 0, 0, 0);
    return 1;
}

// Gives the grading step alone, the same one that Filtering applies when the grading flag is set.
void ICLeadGap2::FilteringGrade(PixMapHandle pixmap, const Rect& r) {
    hiClassGrade5(pixmap, &r);
}

void ICLeadGap2::makeRevisionGap(GWorldPtr world) {
    // Either rectangle being empty means no revision, so the counting pass can call this
    // unconditionally after each refresh.
    if (EmptyRect(&revisionTarget2) || EmptyRect(&revisionSource)) return;
    CopyBits(lgv2Bits(world), lgv2Bits(world), &revisionSource, &revisionTarget2, srcCopy, nullptr);
}

// The revision's steps are shown only while a debugging display asks for them; the checks never do.
void ICLeadGap2::debugRevisionGap(GWorldPtr) {
    if (EmptyRect(&leadRect) || !debugDisplay) return;
}

// Counts in the working image as it stands, without filtering it, and draws only into the preview,
// so work must already be prepared for countLegs. Both images have to share one coordinate system,
// because the rectangles found in one are framed unchanged in the other.
void ICLeadGap2::wwdIsBlue2(GWorldPtr work, GWorldPtr previewWorld, const Rect& r, Boolean arrange) {
    if (!work || !previewWorld) return;
    std::vector<Rect> runs(kLeadGapRuns);
    std::vector<SInt16> values(kLeadGapRuns);
    short n = countLegs(GetGWorldPixMap(work), r, runs.data(), values.data());
    if (arrange) arrangeLegs(r, &n, runs.data(), values.data());
    constexpr std::uint32_t kBlue = 0xFF0000FFu;
    lgv2Frame(previewWorld, r, kBlue);
    for (int i = 0; i < n; ++i) lgv2Frame(previewWorld, runs[std::size_t(i)], kBlue);
    ForeColor(blackColor);
}
