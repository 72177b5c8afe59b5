// The histogram stamp's judgement. The level tables are the only pass over the image: one walk
// over the trap-frame mask gathers each row's runs of pixels with the same frame bits; the first
// position of each grid row counts every run pixel, and each next position to the right is its
// neighbour's tables changed at the runs' two ends only (the same counts, far fewer additions). The frame
// judgement, the compared pairs, the OR groups and the worst score then work on those tables and on the frame
// record alone.
//
// Invariant of HistDeCheck: every pixel it changes is first saved in `saved` (one world over the
// straightened area, or over the check rectangle when only the filters change it) and copied back
// before it returns; the object's own rectangle, angle and rotation flag are put back likewise.
#include "checks/learndiff/hist_check.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "checks/learndiff/hist_board.h"
#include "checks/learndiff/hist_object.h"
#include "checks/matching/object_picture_worlds.h"
#include "checks/matching/template_diff.h"
#include "imaging/filters/grade.h"
#include "imaging/filters/hsl.h"
#include "imaging/labelling/draw_tools.h"
#include "imaging/pixels/pixel_area.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/diff_cell_grid.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/pix_turns.h"
#include "model/turns/turn_geometry.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::learndiff {

using q7n::obj::get;
using q7n::obj::set;

namespace {

// The 5-bit levels of one pixel packed as grey | red << 8 | green << 16 | blue << 24, or
// kOutside for a place the world does not hold.
constexpr UInt32 kOutside = 0xFFFFFFFFu;

UInt32 packLevels(int r, int g, int b) {
    const int grey = (r + g + b) / 3;
    return UInt32(grey) | UInt32(r) << 8 | UInt32(g) << 16 | UInt32(b) << 24;
}

} // namespace

std::vector<HistOffset> HistSpiralOrder(int w) {
    std::vector<HistOffset> order;
    if (w <= 0) return order;
    const int lo = -(w / 2), hi = w - w / 2 - 1;
    auto inside = [&](int dy, int dx) { return dy >= lo && dy <= hi && dx >= lo && dx <= hi; };
    order.push_back({0, 0});
    const int rings = std::max(-lo, hi);
    for (int r = 1; r <= rings; ++r) {
        auto take = [&](int dy, int dx) {
            if (inside(dy, dx)) order.push_back({dy, dx});
        };
        for (int dx = -r; dx <= r; ++dx) take(-r, dx);
        for (int dy = -r + 1; dy <= r; ++dy) take(dy, r);
        for (int dx = r - 1; dx >= -r; --dx) take(r, dx);
        for (int dy = r - 1; dy > -r; --dy) take(dy, -r);
    }
    return order;
}

void GetRGBLevelTableAll_Matrix(GWorldPtr world, const vImage_Buffer* mask, Rect checkRect, Rect maskRect,
                                HistLevelBlock* blocks, int n, int w) {
    if (!world || !mask || !mask->data || !blocks || w <= 0) return;
    std::memset(static_cast<void*>(blocks), 0, sizeof(HistLevelBlock) * std::size_t(w) * std::size_t(w));
    n = std::clamp(n, 0, kHistTableFrames);
    if (n == 0) return;
    const UInt32 frameBits = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
    const int rows = std::min(checkRect.bottom - checkRect.top, maskRect.bottom - maskRect.top);
    const int cols = std::min(checkRect.right - checkRect.left, maskRect.right - maskRect.left);
    if (rows <= 0 || cols <= 0) return;

    // The levels of the check rectangle, read once: every grid position reads from here.
    px::PixelArea area;
    if (!px::mapOf(GetGWorldPixMap(world), area)) return;
    std::vector<UInt32> levels(std::size_t(rows) * std::size_t(cols), kOutside);
    const Rect& b = area.bounds();
    for (int r = 0; r < rows; ++r) {
        const int v = checkRect.top + r;
        if (v < b.top || v >= b.bottom) continue;
        UInt32* out = levels.data() + std::size_t(r) * std::size_t(cols);
        for (int c = 0; c < cols; ++c) {
            const int h = checkRect.left + c;
            if (h < b.left || h >= b.right) continue;
            const px::Levels l = px::levelsAt(area.at(h, v), area.bytesPerPixel());
            out[c] =
                area.depth() == 32 ? packLevels(l.r >> 3, l.g >> 3, l.b >> 3) : packLevels(l.r, l.g, l.b);
        }
    }

    // The one pass over the mask: each row's runs of pixels with the same frame bits.
    struct Run {
        int r, c0, c1; // columns c0 .. c1 - 1 of row r
        UInt32 bits;
    };
    std::vector<Run> runs;
    const auto* maskBytes = static_cast<const UInt8*>(mask->data);
    for (int r = 0; r < rows; ++r) {
        const UInt8* maskRow = maskBytes + std::size_t(r) * mask->rowBytes;
        for (int c = 0; c < cols; ++c) {
            const UInt8* m = maskRow + 4 * c;
            const UInt32 bits =
                (UInt32(m[0]) << 24 | UInt32(m[1]) << 16 | UInt32(m[2]) << 8 | UInt32(m[3])) & frameBits;
            if (bits == 0) continue;
            if (!runs.empty() && runs.back().r == r && runs.back().c1 == c && runs.back().bits == bits)
                ++runs.back().c1;
            else
                runs.push_back({r, c, c + 1, bits});
        }
    }

    // A run seen from the next column to the right loses its first pixel and gains the one after
    // its last: each position's tables are its left neighbour's, changed at the runs' ends only.
    const int half = w / 2, last = w - half - 1;
    auto levelAt = [&](int r, int c) {
        return r < 0 || r >= rows || c < 0 || c >= cols
                   ? kOutside
                   : levels[std::size_t(r) * std::size_t(cols) + std::size_t(c)];
    };
    auto add = [](HistLevelBlock& block, UInt32 bits, UInt32 code, SInt32 step) {
        if (code == kOutside) return;
        for (UInt32 rest = bits; rest != 0; rest &= rest - 1) {
            HistFrameTable& t = block[std::size_t(__builtin_ctz(rest))];
            t[0][code & 0xFF] += step;
            t[1][(code >> 8) & 0xFF] += step;
            t[2][(code >> 16) & 0xFF] += step;
            t[3][code >> 24] += step;
        }
    };
    for (int dy = -half; dy <= last; ++dy) {
        HistLevelBlock& first = blocks[std::size_t(HistBlockIndex(dy, -half, w))];
        for (const Run& run : runs)
            for (int c = run.c0; c < run.c1; ++c) add(first, run.bits, levelAt(run.r + dy, c - half), 1);
        for (int dx = -half + 1; dx <= last; ++dx) {
            HistLevelBlock& block = blocks[std::size_t(HistBlockIndex(dy, dx, w))];
            block = blocks[std::size_t(HistBlockIndex(dy, dx - 1, w))];
            for (const Run& run : runs) {
                add(block, run.bits, levelAt(run.r + dy, run.c0 + dx - 1), -1);
                add(block, run.bits, levelAt(run.r + dy, run.c1 + dx - 1), 1);
            }
        }
    }
}

namespace {

using q7n::hist::kFrameMatchNG;
using q7n::hist::kFrameNG;
using q7n::hist::kFrameOK;
using q7n::hist::kFrameRescued;

int okPercentOf(const HistParamSlot& slot) {
    return int(slot.okPercent);
}

const SInt32* binsOf(const HistLevelBlock& block, int frame, const HistParamSlot& slot) {
    return block[std::size_t(frame)][std::size_t(std::min<int>(slot.channel, kHistChannels - 1))].data();
}

int percentOf(const HistLevelBlock& block, int frame, const HistParamSlot& slot, float lower, float upper) {
    return getInnerGray(binsOf(block, frame, slot), lower, upper, nullptr, nullptr);
}

// The grid of one judgement: S × S inner positions in spiral order, then the extra ring of the
// loose step.
struct Grid {
    int s = 1, w = 1, inner = 1;
    std::vector<HistOffset> order;
    std::vector<int> block; // block index of each position in order
};

Grid gridFor(int size, bool loose) {
    Grid g;
    g.s = std::clamp(size, 1, kHistMaxSize);
    g.w = loose ? g.s + 2 : g.s;
    const std::vector<HistOffset> inner = HistSpiralOrder(g.s);
    g.inner = int(inner.size());
    g.order = inner;
    if (loose) {
        // The ring positions of the wider grid, in its spiral order, after the inner square.
        const int lo = -(g.s / 2), hi = g.s - g.s / 2 - 1;
        for (const HistOffset& p : HistSpiralOrder(g.w))
            if (p.dy < lo || p.dy > hi || p.dx < lo || p.dx > hi) g.order.push_back(p);
    }
    for (const HistOffset& p : g.order) g.block.push_back(HistBlockIndex(p.dy, p.dx, g.w));
    return g;
}

// Judges one frame over the grid (step D.4); leaves its status, best, score, offsets and slot
// results.
void judgeFrame(HistFrameEntry& e, int k, const Grid& g, const std::vector<HistLevelBlock>& blocks,
                bool loose, float widen) {
    const int sets = std::min<int>(e.setCount, q7n::hist::kSlots);
    const bool allSets = e.allSets != 0;
    int smallest = 100, recordSet = -1, recordPos = -1, improvements = 0;
    int highAt0 = 0, lowAt0 = 100;
    bool passed = false;
    for (int p = 0; p < g.inner && !passed; ++p) {
        const HistLevelBlock& block = blocks[std::size_t(g.block[std::size_t(p)])];
        e.status = kFrameOK;
        int best = 0, score = 100, notFailing = 0;
        bool passAt = false, matched = false;
        e.offX = SInt8(g.order[std::size_t(p)].dx);
        e.offY = SInt8(g.order[std::size_t(p)].dy);
        for (int j = 0; j < sets; ++j) {
            HistParamSlot& slot = e.slots[j];
            const int percent = percentOf(block, k, slot, slot.lower, slot.upper);
            slot.percent = UInt8(percent);
            slot.ngMark = 0;
            best = std::max(best, percent);
            score = std::min(score, percent);
            if (p == 0) {
                highAt0 = std::max(highAt0, percent);
                lowAt0 = std::min(lowAt0, percent);
            }
            const int ok = okPercentOf(slot);
            const bool match = slot.matchNG != 0;
            if (allSets) {
                const bool fails = match ? percent >= ok : percent < ok;
                if (fails)
                    slot.ngMark = 1;
                else
                    ++notFailing;
            } else if (!match) {
                if (percent >= ok) {
                    passAt = true;
                } else {
                    slot.ngMark = 1;
                    if (ok - percent < smallest) {
                        smallest = ok - percent;
                        recordSet = j;
                        recordPos = p;
                        ++improvements;
                    }
                }
            } else if (percent >= ok) {
                best = score = percent;
                slot.ngMark = 1;
                matched = true;
            } else {
                passAt = true;
            }
        }
        if (!allSets && passAt) {
            e.status = kFrameOK;
            e.best = UInt8(best);
            e.score = UInt8(best);
            passed = true;
            break;
        }
        e.status = matched ? kFrameMatchNG : kFrameNG;
        e.best = UInt8(best);
        e.score = UInt8(score);
        if (allSets && notFailing == sets) {
            e.status = kFrameOK;
            passed = true;
        }
    }
    if (passed) return;
    e.offX = e.offY = 0;
    e.best = e.score = UInt8(allSets ? lowAt0 : highAt0);
    if (!loose || allSets || improvements == 0) return;

    // The loose step: the set that came closest tries the extra ring.
    const HistParamSlot& slot = e.slots[recordSet];
    const int ok = okPercentOf(slot);
    for (std::size_t q = std::size_t(g.inner); q < g.order.size(); ++q) {
        const int percent = percentOf(blocks[std::size_t(g.block[q])], k, slot, slot.lower, slot.upper);
        if (percent >= ok) {
            e.status = kFrameOK;
            e.score = UInt8(percent);
            return;
        }
        if (ok - percent < smallest) {
            smallest = ok - percent;
            recordPos = int(q);
        }
    }
    e.status = kFrameNG;
    if (widen == 0) return;
    const float lower = std::max(0.0f, slot.lower - widen), upper = std::min(1.0f, slot.upper + widen);
    const int percent =
        percentOf(blocks[std::size_t(g.block[std::size_t(recordPos)])], k, slot, lower, upper);
    if (percent >= ok) {
        e.status = kFrameOK;
        e.score = UInt8(percent);
    }
}

// The compared pairs (step D.5): a frame with a compare value decides the later frames of its
// frame number by their best percentages.
void judgePairs(HistFrames& f, int n) {
    if (n < 2) return;
    for (int i = 0; i < n; ++i) {
        HistFrameEntry& a = f.frames[i];
        if (a.compare == 0) continue;
        for (int j = i + 1; j < n; ++j) {
            HistFrameEntry& b = f.frames[j];
            if (b.frameNumber != a.frameNumber) continue;
            a.status = kFrameOK;
            bool ok = true;
            if (a.compare == 1) ok = b.best < a.best;
            if (a.compare == 2) ok = b.best > a.best;
            b.status = ok ? kFrameOK : kFrameNG;
            if (b.compare != 0) break;
        }
    }
}

} // namespace

Boolean HistDeCheck_Matrix(HistFrames* frames, GWorldPtr world, Rect checkRect, int size, int loose,
                           float widen) {
    if (!frames || !world) return false;
    const vImage_Buffer mask = histMaskView(frames);
    if (!mask.data) return false;
    const int n = std::clamp<int>(frames->count, 0, q7n::hist::kSlots);
    if (n == 0) return true;
    const Grid g = gridFor(size, loose != 0);
    std::vector<HistLevelBlock> blocks(std::size_t(g.w) * std::size_t(g.w));
    const Rect maskRect{0, 0, short(mask.height), short(mask.width)};
    GetRGBLevelTableAll_Matrix(world, &mask, checkRect, maskRect, blocks.data(), n, g.w);
    for (int k = 0; k < n; ++k) judgeFrame(frames->frames[k], k, g, blocks, loose != 0, widen);
    judgePairs(*frames, n);
    for (int k = 0; k < n; ++k)
        if (frames->frames[k].status != kFrameOK) return false;
    return true;
}

Boolean objCheckHistFrames(HistFrames* frames, GWorldPtr world, Rect checkRect, int seek, int* mostBad,
                           int* okIsNG, Boolean loose, float exp) {
    Boolean ok = false;
    bool judged = false;
    if (frames && world) {
        if ((**GetGWorldPixMap(world)).pixelSize == 16) {
            // The tables read 32-bit pixels: the check rectangle goes into a copy at the same place.
            GWorldPtr copy = nullptr;
            if (NewGWorld(&copy, 32, &checkRect, nullptr, nullptr, 0) == noErr && copy) {
                myCopyBits(GetGWorldPixMap(world), GetGWorldPixMap(copy), &checkRect, &checkRect, srcCopy,
                           nullptr);
                ok = HistDeCheck_Matrix(frames, copy, checkRect, 2 * seek + 1, loose, exp);
                judged = true;
                DisposeGWorld(copy);
            }
        } else {
            ok = HistDeCheck_Matrix(frames, world, checkRect, 2 * seek + 1, loose, exp);
            judged = true;
        }
    }
    int worst = 100, matchNG = 0;
    if (!judged) {
        // Nothing could be judged (no world copy): never passed unseen.
        if (mostBad) *mostBad = worst;
        if (okIsNG) *okIsNG = matchNG;
        return false;
    }
    const int n = std::clamp<int>(frames->count, 0, q7n::hist::kSlots);
    HistFrameEntry* e = frames->frames;
    bool hadMatch = false;
    if (!ok) {
        for (int i = 0; i < n; ++i) {
            if (e[i].status != kFrameMatchNG) continue;
            if (!hadMatch) {
                worst = 0;
                matchNG = 1;
                hadMatch = true;
            }
            e[i].status = kFrameNG;
            worst = std::max<int>(worst, e[i].best);
        }
    }
    if (ok || !hadMatch) {
        // Units: a frame alone, or all frames of one OR number; a unit scores its best frame.
        std::vector<bool> taken(std::size_t(n), false);
        for (int i = 0; i < n; ++i) {
            if (taken[std::size_t(i)]) continue;
            int unit = e[i].score;
            taken[std::size_t(i)] = true;
            if (e[i].orNumber != 0) {
                for (int j = i + 1; j < n; ++j) {
                    if (taken[std::size_t(j)] || e[j].orNumber != e[i].orNumber) continue;
                    taken[std::size_t(j)] = true;
                    unit = std::max<int>(unit, e[j].score);
                }
            }
            worst = std::min(worst, unit);
        }
    }
    if (!ok) {
        // Group rescue: an NG frame passes when an OK frame of its OR group stands for it.
        for (int i = 0; i < n; ++i) {
            if (e[i].status != kFrameNG) continue;
            e[i].status = kFrameMatchNG;
            const UInt8 group = e[i].orNumber;
            if (group == 0) continue;
            bool anyOK = false;
            for (int j = 0; j < n; ++j) anyOK = anyOK || (e[j].orNumber == group && e[j].status == kFrameOK);
            if (!anyOK) continue;
            for (int j = 0; j < n; ++j) {
                if (e[j].orNumber != group) continue;
                if (e[j].status != kFrameOK)
                    e[j].status = kFrameRescued;
                else
                    worst = std::max<int>(worst, e[j].score);
            }
        }
        ok = true;
        for (int i = 0; i < n; ++i) {
            if (e[i].status != kFrameMatchNG) continue;
            ok = false;
            e[i].status = kFrameNG;
        }
    }
    if (mostBad) *mostBad = worst;
    if (okIsNG) *okIsNG = matchNG;
    return ok;
}

namespace {

Rect worldBoundsOf(GWorldPtr world) {
    return (**GetGWorldPixMap(world)).bounds;
}

// A copy of the world's pixels under r (clipped to the world), put back by restore().
class SavedPixels {
public:
    explicit SavedPixels(GWorldPtr world) : world_(world) {}
    ~SavedPixels() { restore(); }
    SavedPixels(const SavedPixels&) = delete;
    SavedPixels& operator=(const SavedPixels&) = delete;

    bool saved() const { return copy_ != nullptr; }
    // False when the copy cannot be made (the caller then leaves the pixels alone).
    bool save(Rect r) {
        if (copy_) return true;
        const Rect b = worldBoundsOf(world_);
        if (!SectRect(&r, &b, &r)) return false;
        PixMapHandle pm = GetGWorldPixMap(world_);
        if (NewGWorld(&copy_, (**pm).pixelSize, &r, nullptr, nullptr, 0) != noErr || !copy_) {
            copy_ = nullptr;
            return false;
        }
        myCopyBits(pm, GetGWorldPixMap(copy_), &r, &r, srcCopy, nullptr);
        return true;
    }
    void restore() {
        if (!copy_) return;
        const Rect r = worldBoundsOf(copy_);
        myCopyBits(GetGWorldPixMap(copy_), GetGWorldPixMap(world_), &r, &r, srcCopy, nullptr);
        DisposeGWorld(copy_);
        copy_ = nullptr;
    }

private:
    GWorldPtr world_;
    GWorldPtr copy_ = nullptr;
};

// The margins of the object's search: the pair when it is set, else the single margin both ways.
void searchMarginsOf(OBJ** obj, int* h, int* v) {
    const UInt16 pair = (**obj).searchMargins;
    if (pair != 0) {
        *h = pair & 0xFF;
        *v = pair >> 8;
    } else {
        *h = *v = (**obj).searchMargin;
    }
}

// The object's rectangle, angle and rotation flag, put back after a check that turned it.
struct Pose {
    Rect rect;
    SInt16 angle;
    SInt16 rollFlag;
};

constexpr SInt16 kRollQuarterBits = 0x3;
constexpr UInt16 kRollTopBit = 0x8000;

SInt16 advancedQuarter(SInt16 flag) {
    const SInt16 quarters = SInt16(((flag & kRollQuarterBits) + 1) & kRollQuarterBits);
    return SInt16(UInt16((flag & ~kRollQuarterBits) | quarters) ^ kRollTopBit);
}

// The record an NG stamp-based object keeps for the board drawing: a copy of the stamp's record
// without its mask (the mask stays the stamp's), its frames turned by the object's quarter turn.
void keepNGCopy(OBJ** obj, const HistFrames& record, short angle) {
    Handle copy = NewHandleClear(long(sizeof(HistFrames)));
    if (!copy) return;
    auto* f = reinterpret_cast<HistFrames*>(*copy);
    std::memcpy(f, &record, sizeof(HistFrames));
    f->mask = 0;
    if (angle != 0) {
        const int n = std::clamp<int>(f->count, 0, q7n::hist::kSlots);
        for (int k = 0; k < n; ++k) {
            HistFloatRect& b = f->frames[k].boundsF;
            const CGRect turned = rollCRRect(0, 0, angle, CGRect{{b.left, b.top}, {b.width, b.height}});
            b = HistFloatRect{float(turned.origin.x), float(turned.origin.y), float(turned.size.width),
                              float(turned.size.height)};
        }
    }
    q7n::obj::setField(obj, kObjPointMem, copy);
}

void writeResult(OBJ** obj, bool ok, int worst, int matchNG) {
    (**obj).flags &= ~UInt32(kObjFlagNG);
    (**obj).ngCode = 0;
    if (!ok) {
        (**obj).flags |= kObjFlagNG;
        const bool match = matchNG != 0;
        (**obj).ngCode = match ? kHistMatchNGCode : kHistNGCode;
        char text[1024] = {};
        GetCStringsByKey(match ? "Histogram Match NG" : "Histogram NG", text);
        setUniInspectionResultMessage(match ? kHistMatchNGMessageSlot : kHistNGMessageSlot, text);
    }
    (**obj).score = worst;
}

// The judgement with the stamp's record (step 10); answers whether there was anything to judge.
struct Judgement {
    bool ok = true;
    int worst = 100;
    int matchNG = 0;
    bool lost = false; // the frames were lost: NG 100
};

// q is the object's quarter turn; a the turn its NG copy is given.
Judgement judgeWithStamp(OBJ** obj, GWorldPtr world, Rect found, bool loose, float widen, short q, short a) {
    Judgement j;
    OBJ** stamp = getShapeObj2((**obj).stampNo);
    UniObj** attachment = stamp ? histAttachmentOf(stamp) : nullptr;
    if (!attachment) return j;
    if (!histMaskOf(histFramesOf(attachment))) MakeHistDeMask(stamp);
    if (isHistBroken(stamp)) {
        j.lost = true;
        return j;
    }
    HistFrames* record = histFramesOf(attachment);
    if (!record || !histMaskOf(record)) return j;
    const int steps = get<SInt8>(obj, kObjHistLocalSteps);
    if (q == 0) {
        j.ok = objCheckHistFrames(record, world, found, steps, &j.worst, &j.matchNG, loose, widen);
    } else {
        // The stamp's frames stand upright: judge a copy of the area turned back into their sense.
        Rect upright = found;
        turnRect(&upright, short(-q));
        Rect both{};
        UnionRect(&found, &upright, &both);
        GWorldPtr copy = nullptr;
        PixMapHandle pm = GetGWorldPixMap(world);
        if (NewGWorld(&copy, (**pm).pixelSize, &both, nullptr, nullptr, 0) != noErr || !copy) {
            j.ok = false;
            return j;
        }
        Rect common{};
        const Rect b = worldBoundsOf(world);
        if (SectRect(&both, &b, &common))
            myCopyBits(pm, GetGWorldPixMap(copy), &common, &common, srcCopy, nullptr);
        GWorldPtr turned = doRollWorld(copy, q);
        if (!turned) {
            DisposeGWorld(copy);
            j.ok = false;
            return j;
        }
        j.ok = objCheckHistFrames(record, turned, upright, steps, &j.worst, &j.matchNG, loose, widen);
        DisposeGWorld(turned);
    }
    if (!j.ok) keepNGCopy(obj, *record, a);
    return j;
}

// The judgement with the object's own attachment (step 9).
Judgement judgeWithOwn(OBJ** obj, UniObj** attachment, GWorldPtr world, Rect found, bool loose, float widen) {
    Judgement j;
    if (isHistBroken(obj)) {
        j.lost = true;
        return j;
    }
    if (!histMaskOf(histFramesOf(attachment))) {
        SInt32 n = 0;
        std::memcpy(&n, reinterpret_cast<const UInt8*>(*attachment) + q7n::uni::kDataLength, sizeof n);
        if (n <= 0) return j;
        MakeHistDeMask(obj);
        if (isHistBroken(obj)) {
            j.lost = true;
            return j;
        }
    }
    HistFrames* record = histFramesOf(attachment);
    if (!record || !histMaskOf(record)) return j;
    j.ok = objCheckHistFrames(record, world, found, get<SInt8>(obj, kObjHistLocalSteps), &j.worst, &j.matchNG,
                              loose, widen);
    return j;
}

} // namespace

Rect HistTurnWorkRect(OBJ** obj) {
    Rect work = (**obj).rect;
    int mh = 0, mv = 0;
    searchMarginsOf(obj, &mh, &mv);
    InsetRect(&work, short(-mh), short(-mv));
    const double w = work.right - work.left, h = work.bottom - work.top, d = std::sqrt(w * w + h * h);
    InsetRect(&work, short(-int((d - w) * 0.5 + 2)), short(-int((d - h) * 0.5 + 2)));
    return work;
}

Rect HistDeFind(GWorldPtr world, OBJ** obj) {
    Rect r = (**obj).rect;
    const UInt16 pair = (**obj).searchMargins;
    const int s = pair != 0 ? std::max(pair & 0xFF, pair >> 8) : (**obj).searchMargin;
    if (pair == 0) (**obj).searchMargins = UInt16(UInt8(s) | UInt8(s) << 8);
    set<UInt16>(obj, kObjHistFoundOffset, 0);
    if (s > 0 && (**obj).picNum > 0 && world) {
        q7n::matching::ObjectPictureWorlds pictures(obj, r, 16, isHistNGSamplePicture);
        if (!pictures.empty()) {
            Point offset{0, 0};
            short best = pictures.count();
            if ((**GetGWorldPixMap(world)).pixelSize == 32)
                FindByCV(obj, world, pictures.list(), r, &offset, &best);
            else
                FindImage_SSE(obj, world, pictures.list(), r, &offset, &best);
            OffsetRect(&r, offset.h, offset.v);
            if (pair != 0)
                set<UInt16>(obj, kObjHistFoundOffset, UInt16(UInt8(offset.v) << 8 | UInt8(offset.h)));
            const short picture = pictures.pictureOf(best);
            if (picture > 0) firstPriorityPic(obj, picture);
        }
    }
    (**obj).searchMargins = pair;
    return r;
}

void HistDePreFilter(GWorldPtr world, Rect area) {
    if (!world) return;
    PixMapHandle pm = GetGWorldPixMap(world);
    const bool wasLocked = (GetPixelsState(pm) & pixelsLocked) != 0;
    if (!wasLocked) LockPixels(pm);
    satuLeveler(pm, &area, 12);
    Grade(pm, &area);
    if (!wasLocked) UnlockPixels(pm);
}

void HistDeCheck(GWorldPtr world, OBJ** obj) {
    if (!world || !obj || !*obj) return;
    const Pose pose{(**obj).rect, (**obj).rollAngle, (**obj).rollFlag};
    disposePointMemHandle(obj);
    SavedPixels saved(world);
    const Rect bounds = worldBoundsOf(world);
    bool turnedQuarter = false;

    if ((**obj).rollAngle != 0) {
        Rect inside{};
        SectRect(&(**obj).rect, &bounds, &inside);
        if (!EqualRect(&inside, &(**obj).rect)) {
            Rect quarter = (**obj).rect;
            turnRect(&quarter, 90);
            SectRect(&quarter, &bounds, &inside);
            if (EqualRect(&inside, &quarter)) {
                (**obj).rect = quarter;
                (**obj).rollAngle = SInt16((**obj).rollAngle + 90);
                (**obj).rollFlag = advancedQuarter((**obj).rollFlag);
                turnedQuarter = true;
            }
        }
        Rect work = HistTurnWorkRect(obj);
        if (saved.save(work)) {
            SectRect(&work, &bounds, &work);
            rollPicture(world, &work, (**obj).rollAngle);
        }
    }

    Rect found = HistDeFind(world, obj);
    if (putInRectInRect(&bounds, &found)) DebugPrintf("adjust port bounds\n");

    if (get<UInt16>(obj, kObjHistPreFilter) != 0 && saved.save(found)) HistDePreFilter(world, found);
    if ((get<UInt16>(obj, kObjHistOptions) & kObjHistContrast) && saved.save(found))
        HS_HistContrust(world, found);

    const bool loose = q7n::prefs::read<SInt32>(kPrefHistExpandTrapArea) != 0 && Analysis == 0 &&
                       gRechekStart == 0 && !IsHistSampling();
    const SInt32 expand = q7n::prefs::read<SInt32>(kPrefHistExpandLevel);
    const float widen = expand == 0 ? 0.0f : float(expand) / 10000.0f;

    Judgement j;
    if (HistObject::shared()) {
        UniObj** own = histAttachmentOf(obj);
        if (own && !turnedQuarter) {
            j = judgeWithOwn(obj, own, world, found, loose, widen);
        } else {
            const short q = rollFlag2Angle((**obj).rollFlag);
            const short a = turnedQuarter ? rollFlag2Angle(pose.rollFlag) : q;
            j = judgeWithStamp(obj, world, found, loose, widen, q, a);
        }
    }
    if (j.lost) {
        DebugPrintf("HistDeCheck: the histogram frames of this object were lost; judged NG until they are "
                    "set again\n");
        j = Judgement{false, 100, 0, true};
    }
    writeResult(obj, j.ok, j.worst, j.matchNG);
    add_HistDeAnalyze(obj, world, found);

    saved.restore();
    if (turnedQuarter) {
        (**obj).rect = pose.rect;
        (**obj).rollAngle = pose.angle;
        (**obj).rollFlag = pose.rollFlag;
    }
}

} // namespace q7n::learndiff

// The window percentage of one histogram (declared with the level tables: the editor's automatic
// window uses it too).
int getInnerGray(const SInt32* bins, float lower, float upper, float* total, float* inside) {
    const float step = 1.0f / 31.0f;
    const float lo = std::max(0.0f, lower - step), hi = std::min(1.0f, upper + step);
    float sum = 0, in = 0;
    for (int i = 0; i < q7n::hist::kBins; ++i) {
        const float level = float(i) / 31.0f;
        const float count = float(bins[i]);
        sum += count;
        if (level < lo || level > hi) continue;
        if (level >= lower && level <= upper)
            in += count;
        else if (level < lower)
            in += std::trunc((level - lo) * 31.0f * count);
        else
            in += std::trunc((hi - level) * 31.0f * count);
    }
    if (sum == 0) {
        if (total) *total = 0;
        if (inside) *inside = 0;
        return 0;
    }
    if (total) *total = sum;
    if (inside) *inside = in;
    return int(in / sum * 100.0f);
}
