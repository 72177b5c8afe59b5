// Labelling of differences and the detection filter.
//
// Invariants of one labelling pass:
// - table[x] <= x for every label x made; a label is a root when table[x] == x, and every root is
//   the smallest label of its component, so merging a record into its root always goes backwards
//   in the list.
// - Joining two roots points the larger at the smaller and nothing else, so no earlier join is lost
//   however many different roots one pixel touches.
// - A label pixel is written only inside the label image's own rows and columns.
#include "checks/learndiff/learndiff_labelling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "checks/learndiff/learndiff_hooks.h"
#include "imaging/quartz/quartz_drawing.h"
#include "model/objects/group_hooks.h"
#include "platform/system/clock.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::learndiff {
namespace {

// A view of pixels owned elsewhere; it must not outlive the world or buffer it was taken from. A
// null base means there is nothing to read. Sizes are in pixels, while rowBytes may include
// padding.
struct Plane {
    UInt8* base = nullptr;
    std::ptrdiff_t rowBytes = 0;
    int height = 0;
    int width = 0;
};

Plane worldPlane(GWorldPtr world) {
    Plane p;
    if (!world) return p;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm || !(**pm).baseAddr) return p;
    p.base = reinterpret_cast<UInt8*>(GetPixBaseAddr(pm));
    p.rowBytes = GetPixRowBytes(pm);
    const Rect& b = (**pm).bounds;
    // Rows and columns are counted from 0 wherever the world's bounds start, so worlds with
    // different origins are lined up by their top-left corners.
    p.height = b.bottom - b.top;
    p.width = b.right - b.left;
    return p;
}

Plane bufferPlane(const vImage_Buffer& b) {
    return Plane{static_cast<UInt8*>(b.data), std::ptrdiff_t(b.rowBytes), int(b.height), int(b.width)};
}

// Zero the strips of half the matching width minus the offset; pixBytes per image pixel.
void eraseStrips(const Plane& p, int pixBytes, Point offset, Point matchingWidth) {
    if (!p.base || p.height <= 0 || p.width <= 0) return;
    // With matchingWidth.v 8 and offset.v 1, dv is 3 and the top 3 rows are cleared; with offset.v
    // 6 it is -2 and the bottom 2 rows are. At exactly half the width nothing is cleared. Columns
    // follow the same rule.
    const int dv = matchingWidth.v / 2 - offset.v;
    const int dh = matchingWidth.h / 2 - offset.h;
    auto eraseRows = [&](int from, int to) {
        from = std::clamp(from, 0, p.height);
        to = std::clamp(to, 0, p.height);
        for (int v = from; v < to; ++v)
            std::memset(p.base + v * p.rowBytes, 0, std::size_t(p.width) * pixBytes);
    };
    auto eraseCols = [&](int from, int to) {
        from = std::clamp(from, 0, p.width);
        to = std::clamp(to, 0, p.width);
        if (from >= to) return;
        for (int v = 0; v < p.height; ++v)
            std::memset(p.base + v * p.rowBytes + std::ptrdiff_t(from) * pixBytes, 0,
                        std::size_t(to - from) * pixBytes);
    };
    if (dv > 0) eraseRows(0, dv);
    if (dv < 0) eraseRows(p.height + dv, p.height);
    if (dh > 0) eraseCols(0, dh);
    if (dh < 0) eraseCols(p.width + dh, p.width);
}

constexpr int kFloatPixelBytes = 12; // three floats of a float world's image pixel

// A float world holds its image in the left half of each row's pixels' worth of bytes.
Plane floatImagePlane(GWorldPtr world) {
    Plane p = worldPlane(world);
    // A 48-bit world 200 pixels wide has 1200 bytes of pixels a row, which is 100 image pixels of
    // kFloatPixelBytes.
    p.width /= 2;
    return p;
}

int worldDepth(GWorldPtr world) {
    PixMapHandle pm = world ? GetGWorldPixMap(world) : nullptr;
    return pm && *pm ? (**pm).pixelSize : 0;
}

UInt32* labelRow(const Plane& labels, int v) {
    return reinterpret_cast<UInt32*>(labels.base + v * labels.rowBytes);
}

// One pass over the marked pixels. The Store decides whether label m may be made (growing its
// list and table when it can) and gives the current list and table.
template <class Entry, class Store, class Mark>
UInt32 labelPass(int height, int width, const Plane& labels, Store& store, Mark&& marked) {
    // Scans row by row and looks at the four neighbours already visited: three above and one to
    // the left. The pixel takes their smallest root or a new label, and that label's record grows
    // with it. Labels that turn out to touch are joined in the table alone; renumber and
    // mergeAndFilter bring pixels and records into line afterwards.
    UInt32 count = 0;
    // The outermost rows and columns are never labelled, so the neighbour reads need no bounds
    // check; an image under 3 pixels high or wide has nothing inside that border.
    if (height - 1 < 2 || width - 1 < 2) return 0;
    bool full = false;
    for (int v = 1; v <= height - 2; ++v) {
        UInt32* up = labelRow(labels, v - 1);
        UInt32* row = labelRow(labels, v);
        for (int h = 1; h <= width - 2; ++h) {
            if (!marked(v, h)) continue;
            // Fetched again for each marked pixel, because making a label may move the table.
            Entry* table = store.table();
            auto rootOf = [table](UInt32 n) {
                UInt32 r = n;
                while (table[r] != r) r = table[r];
                table[n] = Entry(r); // shorten the next walk
                return r;
            };
            // Neighbours that touch one another were joined when the later of them was labelled:
            // the one above joins all three others, and only the one above right can be apart from
            // the one above left or the left one. The smallest root names the pixel as before.
            const UInt32 a = up[h - 1] & kLabelValueMask, b = up[h] & kLabelValueMask,
                         c = up[h + 1] & kLabelValueMask, d = row[h - 1] & kLabelValueMask;
            UInt32 m = 0;
            if (b) {
                m = rootOf(b);
            } else if (c) {
                m = rootOf(c);
                // When the left pixel and the one above left are both labelled they touch and are
                // joined already, so one of them is enough. With root 5 above right and root 3 on
                // the other side, table[5] becomes 3 and the pixel gets 3.
                if (const UInt32 other = a ? a : d) {
                    UInt32 r = rootOf(other);
                    if (r < m) std::swap(r, m);
                    if (r != m) table[r] = Entry(m);
                }
            } else if (a || d) {
                m = rootOf(a ? a : d);
            }
            if (m == 0) {
                // Once a label is refused no other is tried, yet the scan goes on: pixels that
                // touch existing labels still join them, and the others stay 0.
                if (full || !store.make(count + 1)) {
                    full = true;
                    continue;
                }
                m = ++count;
                store.table()[m] = Entry(m);
                LabelingRec& rec = store.list()[m];
                rec = LabelingRec{SInt16(v), SInt16(h), SInt16(v), SInt16(h), 0, m};
            }
            row[h] = kLabelPixelTop | m;
            // right and bottom name the last pixel inside, so a label 5 pixels wide has a right -
            // left of 4. The record is that of the root at this moment; a root joined to a smaller
            // one later keeps its share until mergeAndFilter adds it up.
            LabelingRec& rec = store.list()[m];
            rec.top = std::min<SInt16>(rec.top, SInt16(v));
            rec.bottom = std::max<SInt16>(rec.bottom, SInt16(v));
            rec.left = std::min<SInt16>(rec.left, SInt16(h));
            rec.right = std::max<SInt16>(rec.right, SInt16(h));
            ++rec.area;
        }
    }
    return count;
}

// Every label's entry becomes its component's root, and so does every pixel.
template <class Entry> void renumber(Entry* table, UInt32 count, const Plane& labels, int height, int width) {
    // One ascending pass is enough, since entries point backwards and the smaller ones are already
    // final: with table[3] = 1 and table[5] = 3, label 3 keeps 1, and label 5 then reads table[3]
    // and gets 1.
    for (UInt32 i = 1; i <= count; ++i) table[i] = table[table[i]];
    for (int v = 0; v < height; ++v) {
        UInt32* row = labelRow(labels, v);
        for (int h = 0; h < width; ++h) {
            const UInt32 l = row[h] & kLabelValueMask;
            if (l) row[h] = kLabelPixelTop | UInt32(table[l]);
        }
    }
}

void zeroPlane(const Plane& p, int pixBytes) {
    for (int v = 0; v < p.height; ++v)
        std::memset(p.base + v * p.rowBytes, 0, std::size_t(p.width) * pixBytes);
}

void startList(LabelingRec* list) {
    // Record 0 belongs to no label, and label 0 in record 1 ends the list, so a return right after
    // this leaves a valid empty list. Callers must provide at least two records.
    list[0] = LabelingRec{0, 0, 0, 0, 0, 1};
    list[1] = LabelingRec{0, 0, 0, 0, 0, 0};
}

// A fixed list and table of capacity entries: labels below capacity only.
struct FixedStore {
    LabelingRec* recs;
    std::vector<UInt16> entries;
    UInt32 capacity;
    FixedStore(LabelingRec* l, UInt32 cap) : recs(l), entries(cap, 0), capacity(cap) {}
    // Labels stay at or below capacity - 1, so the end record lands at index capacity at the
    // latest, and the list needs capacity + 1 records, as freshList allocates. The table's 16-bit
    // entries require a capacity of at most 65536.
    bool make(UInt32 m) const { return m < capacity; }
    UInt16* table() { return entries.data(); }
    LabelingRec* list() { return recs; }
};

template <class Entry>
void mergeAndFilter(LabelingRec* list, Entry* table, UInt32 count, const LearnDiffDetectExcept& filter) {
    // Roots are the smallest labels of their components, so each record merges backwards once.
    for (UInt32 j = 2; j <= count && list[j].label; ++j) {
        // Relies on renumber having run: the entry is then the final root, and adding the record
        // once is enough. The emptied record keeps its label, because a label of 0 would end the
        // list early for later loops.
        const UInt32 i = table[j];
        if (i == 0 || i >= j) continue;
        LabelingRec& into = list[i];
        LabelingRec& from = list[j];
        into.area += from.area;
        from.area = 0;
        into.top = std::min(into.top, from.top);
        into.left = std::min(into.left, from.left);
        into.bottom = std::max(into.bottom, from.bottom);
        into.right = std::max(into.right, from.right);
        table[j] = 0;
    }
    // Filtering waits until the merging is done: two parts of 6 and 7 pixels pass a minArea of 10
    // together, though neither would alone.
    for (UInt32 i = 1; list[i].label; ++i)
        if (list[i].area && !LabelPassesFilter(list[i], filter)) list[i].area = 0;
}

template <class Entry> void tableUpdate(Entry* table, UInt32 count, UInt32 a, UInt32 n) {
    // Entries go down and never up. With table[4] and table[6] both 4, a = 2 and n = 4 first set
    // table[6] to 2 through the nested call and then table[4], so whatever pointed at n follows
    // it.
    if (a >= table[n]) return;
    for (UInt32 i = 1; i <= count; ++i)
        if (i != n && table[i] == n) tableUpdate(table, count, a, i);
    table[n] = Entry(a);
}

// Area 0 marks records that were merged into another or refused by the filter; they stay in the
// list, so loops must skip them.
bool isLive(const LabelingRec& r) {
    return r.area != 0;
}

// A fresh label list with room for every label of the fixed paths and the record that ends it.
bool freshList(ULearnDiff* node) {
    // Pointers handed out by CalcLabelInfoAll point into this list and die with it. The capacity
    // is zeroed before the allocation, so a failure leaves a null list with capacity 0. The block
    // must come from the malloc family, as LogicalFilter_Labeling may realloc it.
    std::free(node->labelInfo);
    node->labelInfoCapacity = 0;
    node->labelInfo = static_cast<LabelingRec*>(std::calloc(kLabelCapacity + 1, sizeof(LabelingRec)));
    if (!node->labelInfo) return false;
    node->labelInfoCapacity = kLabelCapacity + 1;
    return true;
}

UInt32 elapsedSince(std::uint64_t start) {
    return UInt32(q7n::time::microseconds() - start);
}

} // namespace

void ClearOffsetNoise(GWorldPtr world, Point offset, Point matchingWidth) {
    // Depths other than 32 and 48 are left untouched.
    const int depth = worldDepth(world);
    if (depth == 32)
        eraseStrips(worldPlane(world), 4, offset, matchingWidth);
    else if (depth == 48)
        eraseStrips(floatImagePlane(world), kFloatPixelBytes, offset, matchingWidth);
}

void vImage_ClearOffsetNoise(Iutil_BufferRec* image, Point offset, Point matchingWidth) {
    if (!image) return;
    const int bytes = image->type == Iutil_Planer8 ? 1 : image->type == Iutil_PlanerF ? 4 : 0;
    if (!bytes) return;
    for (const vImage_Buffer* b : {&image->planeR, &image->planeG, &image->planeB})
        eraseStrips(bufferPlane(*b), bytes, offset, matchingWidth);
}

bool LabelPassesFilter(const LabelingRec& rec, const LearnDiffDetectExcept& f) {
    // Both sides are one less than the number of pixels covered, and the filter's limits are
    // compared in that measure: a single pixel has sides of 0.
    const UInt16 w = UInt16(rec.right - rec.left);
    const UInt16 h = UInt16(rec.bottom - rec.top);
    if (rec.area < f.minArea || w > f.maxWidth || h > f.maxHeight || w < f.minWidth || h < f.minHeight)
        return false;
    // A zero side makes a ratio infinite when the other side is not zero, and no ratio at all
    // (never out of range) when both are.
    auto ratioAbove = [](UInt16 num, UInt16 den, float limit) {
        if (den == 0) return num != 0 && std::numeric_limits<float>::infinity() > limit;
        return float(num) / float(den) > limit;
    };
    if (ratioAbove(h, w, f.maxHeightPerWidth) || ratioAbove(w, h, f.maxWidthPerHeight)) return false;
    const UInt32 box = UInt32(h) * UInt32(w);
    // The box is made of the same short sides: a solid 5 x 5 block has area 25 over 4 x 4, a
    // density of 1.56, so values above 1 are normal. A line one pixel thick has a box of 0 and
    // skips the test.
    if (box != 0 && float(rec.area) / float(box) < f.minDensity) return false;
    return true;
}

void TableUpdate32(UInt32* table, UInt32 count, UInt32 a, UInt32 n) {
    tableUpdate(table, count, a, n);
}
void TableUpdate(UInt16* table, UInt16 count, UInt16 a, UInt16 n) {
    tableUpdate(table, count, a, n);
}

void LabelUpdate32(LabelingRec* list, UInt32* table, UInt32 count, const LearnDiffDetectExcept& filter) {
    mergeAndFilter(list, table, count, filter);
}
void LabelUpdate(LabelingRec* list, UInt16* table, UInt16 count, const LearnDiffDetectExcept& filter) {
    mergeAndFilter(list, table, count, filter);
}

UInt32 LogicalFilter_Labeling(GWorldPtr source, GWorldPtr labelWorld, LabelingRec** list, long* capacity,
                              UInt32 growStep, UInt16 threshold, const LearnDiffDetectExcept& filter) {
    if (!list || !capacity || !*list || *capacity < 2) return 0;
    const Plane src = worldPlane(source);
    const Plane labels = worldPlane(labelWorld);
    if (growStep < 2) growStep = kLabelListStep;
    // Comes before the planes are checked, just as the label world is cleared before the source is
    // checked: an early return then leaves no labels from an earlier pass behind.
    startList(*list);
    if (!labels.base || worldDepth(labelWorld) != 32) return 0;
    zeroPlane(labels, 4);
    if (!src.base || worldDepth(source) != 32) return 0;

    // The list keeps room for the record that ends it; list and table grow in steps and stop
    // making labels when memory runs out.
    struct GrowingStore {
        LabelingRec** recs;
        long* recCount;
        std::vector<UInt32> entries;
        UInt32 step;
        bool make(UInt32 m) {
            // Room is needed for m + 1, because the record after the last label ends the list:
            // with 100 records, label 99 makes the list grow first.
            if (long(m) + 1 >= *recCount) {
                const long grown = *recCount + long(step);
                // realloc keeps the old block on failure, so the caller's list stays usable and
                // the pass finishes with the labels made so far.
                void* moved = std::realloc(*recs, std::size_t(grown) * sizeof(LabelingRec));
                if (!moved) return false;
                *recs = static_cast<LabelingRec*>(moved);
                *recCount = grown;
            }
            try {
                if (m + kLabelTableMargin >= entries.size()) entries.resize(entries.size() + step, 0);
            } catch (const std::bad_alloc&) {
                return false;
            }
            return true;
        }
        UInt32* table() { return entries.data(); }
        LabelingRec* list() { return *recs; }
    } store{list, capacity, std::vector<UInt32>(growStep, 0), growStep};

    const int height = std::min(src.height, labels.height);
    const int width = std::min(src.width, labels.width);
    const UInt32 count = labelPass<UInt32>(height, width, labels, store, [&](int v, int h) {
        // Byte 0 is left out of the sum. The comparison is strict: with threshold 30, channels of
        // 10, 10, 10 are not marked and 10, 10, 11 are.
        const UInt8* p = src.base + v * src.rowBytes + std::ptrdiff_t(h) * 4;
        return unsigned(p[1]) + p[2] + p[3] > threshold;
    });
    // Must come before LabelUpdate32, which sets the table entries of merged labels to 0;
    // renumbering after it would strip their pixels of the label number.
    renumber(store.table(), count, labels, height, width);
    (*list)[count + 1] = LabelingRec{0, 0, 0, 0, 0, 0};
    LabelUpdate32(*list, store.table(), count, filter);
    // Counts the labels made, including those merged or filtered out; CountLabel gives the
    // survivors.
    return count;
}

UInt32 FloatLogicalFilter_Labeling(GWorldPtr source, GWorldPtr labelWorld, LabelingRec* list, UInt32 capacity,
                                   UInt16 threshold, const LearnDiffDetectExcept& filter) {
    if (!list || capacity < 2) return 0;
    startList(list);
    const Plane labels = worldPlane(labelWorld);
    if (!labels.base || worldDepth(labelWorld) != 32) return 0;
    zeroPlane(labels, 4);
    if (worldDepth(source) != 48) return 0;
    const Plane src = floatImagePlane(source);
    if (!src.base) return 0;
    FixedStore store(list, capacity);
    const int height = std::min(src.height, labels.height);
    const int width = std::min(src.width, labels.width);
    const float limit = float(threshold);
    const UInt32 count = labelPass<UInt16>(height, width, labels, store, [&](int v, int h) {
        float f[3];
        std::memcpy(f, src.base + v * src.rowBytes + std::ptrdiff_t(h) * kFloatPixelBytes, sizeof f);
        return f[0] + f[1] + f[2] > limit;
    });
    renumber(store.table(), count, labels, height, width);
    list[count + 1] = LabelingRec{0, 0, 0, 0, 0, 0};
    LabelUpdate(list, store.table(), UInt16(count), filter);
    return count;
}

UInt32 vImage_LogicalFilter_Labeling(const Iutil_BufferRec* target, Iutil_BufferRec* labelImage,
                                     LabelingRec* list, UInt32 capacity, UInt16 threshold, UInt16 learnMode,
                                     float rgbLimitRed, const LearnDiffDetectExcept& filter) {
    if (!list || capacity < 2) return 0;
    startList(list);
    if (!target || !labelImage || labelImage->type != Iutil_ARGB8888) return 0;
    const Plane labels = bufferPlane(labelImage->image);
    if (!labels.base) return 0;
    zeroPlane(labels, 4);
    const bool isFloat = target->type == Iutil_PlanerF;
    if (!isFloat && target->type != Iutil_Planer8) return 0;
    const Plane r = bufferPlane(target->planeR), g = bufferPlane(target->planeG),
                b = bufferPlane(target->planeB);
    if (!r.base || !g.base || !b.base) return 0;
    const bool probability = (learnMode & kModePlanarLabel) != 0;
    // A limit of 1.2 gives 0.9. Channels of 0.05 in float planes then give 0.95 cubed, about
    // 0.857, and mark the pixel even when their sum of 0.15 is below the threshold. A limit of 1.0
    // gives 1 and marks pixels of value 0 too.
    const float probLimit = 1.0f - (rgbLimitRed - 1.0f) / 2.0f;
    auto value = [isFloat](const Plane& p, int v, int h) -> float {
        const UInt8* row = p.base + v * p.rowBytes;
        if (!isFloat) return float(row[h]);
        float f;
        std::memcpy(&f, row + std::ptrdiff_t(h) * 4, sizeof f);
        return f;
    };
    // Byte planes read their values as fractions of 255 for the probability test.
    const float unit = isFloat ? 1.0f : 255.0f;
    FixedStore store(list, capacity);
    const int height = std::min({r.height, g.height, b.height, labels.height});
    const int width = std::min({r.width, g.width, b.width, labels.width});
    const UInt32 count = labelPass<UInt16>(height, width, labels, store, [&](int v, int h) {
        const float vr = value(r, v, h), vg = value(g, v, h), vb = value(b, v, h);
        if (vr + vg + vb > float(threshold)) return true;
        return probability && (1.0f - vr / unit) * (1.0f - vg / unit) * (1.0f - vb / unit) <= probLimit;
    });
    renumber(store.table(), count, labels, height, width);
    list[count + 1] = LabelingRec{0, 0, 0, 0, 0, 0};
    LabelUpdate(list, store.table(), UInt16(count), filter);
    return count;
}

UInt32 CountLabel(const LabelingRec* list) {
    if (!list) return 0;
    UInt32 n = 0;
    // No count stops this loop: the list must end with a record whose label is 0.
    for (UInt32 i = 1; list[i].label; ++i) n += isLive(list[i]);
    return n;
}

void CalcLabelInfoAll(LabelingRec* list, LabelInfoRec* info, UInt32* count) {
    if (!count) return;
    // count carries the room in info on entry and the number filled on return; live labels beyond
    // that room are left out.
    const UInt32 capacity = *count;
    UInt32 n = 0;
    if (list && info)
        for (UInt32 i = 1; list[i].label && n < capacity; ++i)
            if (isLive(list[i])) info[n++].label = &list[i];
    *count = n;
}

int DrawLabelRect(const Rect* bounds, const LabelingRec* list, const Rect* firstMatchingRect, bool halfSize,
                  Point* centre, Rect* rects) {
    const int scale = halfSize ? 2 : 1;
    if (centre) {
        // The matching rectangle is in working-image coordinates and is doubled for a half-size
        // node, while bounds is taken as it is. Top 10 and bottom 31 at half size give a centre
        // row of 41 * 2 / 2 = 41.
        if (firstMatchingRect) {
            const Rect& m = *firstMatchingRect;
            *centre = Point{SInt16((m.top + m.bottom) * scale / 2), SInt16((m.left + m.right) * scale / 2)};
        } else if (bounds) {
            *centre =
                Point{SInt16((bounds->top + bounds->bottom) / 2), SInt16((bounds->left + bounds->right) / 2)};
        }
    }
    if (!list || !rects) return 0;
    int n = 0;
    for (UInt32 i = 1; list[i].label && n < kMaxLabelRects; ++i) {
        const LabelingRec& l = list[i];
        if (!isLive(l)) continue;
        rects[n++] = Rect{SInt16(l.top * scale), SInt16(l.left * scale), SInt16(l.bottom * scale),
                          SInt16(l.right * scale)};
    }
    return n;
}

bool MakeDetectGWorld(GWorldPtr source, GWorldPtr labelWorld, const LabelingRec* list, GWorldPtr* result) {
    if (!source || !result || !labelWorld || !list) return false;
    UInt32 maxLabel = 0;
    for (UInt32 i = 1; list[i].label; ++i)
        if (isLive(list[i])) maxLabel = std::max(maxLabel, list[i].label & kLabelValueMask);
    // The caller's old world is replaced, so *result must be null or a world that may be disposed.
    // A later false can still leave a new, all-zero world in it, which is the caller's to dispose.
    if (*result) {
        DisposeGWorld(*result);
        *result = nullptr;
    }
    Rect bounds;
    GetPortBounds(source, &bounds);
    Rect atOrigin{0, 0, SInt16(bounds.bottom - bounds.top), SInt16(bounds.right - bounds.left)};
    if (NewGWorld(result, 32, &atOrigin, nullptr, nullptr, 0) != noErr || !*result) {
        *result = nullptr;
        return false;
    }
    const Plane dst = worldPlane(*result);
    zeroPlane(dst, 4);
    if (maxLabel == 0 || worldDepth(source) != 32) return false;
    // A lookup by label number, so that the pixel loop need not search the list. Pixels still
    // carry the numbers of labels the filter refused, since filtering changes the records alone;
    // this table keeps them out of the picture.
    std::vector<UInt8> live(std::size_t(maxLabel) + 1, 0);
    for (UInt32 i = 1; list[i].label; ++i)
        if (isLive(list[i])) live[list[i].label & kLabelValueMask] = 1;
    const Plane src = worldPlane(source);
    const Plane labels = worldPlane(labelWorld);
    const int height = std::min({dst.height, src.height, labels.height});
    const int width = std::min({dst.width, src.width, labels.width});
    for (int v = 0; v < height; ++v) {
        const UInt32* lab = labelRow(labels, v);
        const UInt8* s = src.base + v * src.rowBytes;
        UInt8* d = dst.base + v * dst.rowBytes;
        for (int h = 0; h < width; ++h) {
            const UInt32 l = lab[h] & kLabelValueMask;
            if (l == 0 || l > maxLabel || !live[l]) continue;
            std::memcpy(d + h * 4, s + h * 4, 4);
            d[h * 4] = 255;
        }
    }
    return true;
}

LearnDiffDetectExcept DetectExceptOf(const ULearnDiff& n) {
    // Values are matched to fields by position, height before width in both pairs; reordering the
    // struct's fields could swap limits without an error.
    return LearnDiffDetectExcept{n.minArea,  n.maxHeight,         n.maxWidth,          n.minHeight,
                                 n.minWidth, n.maxHeightPerWidth, n.maxWidthPerHeight, n.minDensity};
}

bool doCalc_LabelingGWorld(ULearnDiff* node) {
    if (!node) return false;
    const std::uint64_t start = q7n::time::microseconds();
    node->LockTargetGWorld();
    // Must come before the labelling: differences in the strips cleared here would otherwise
    // become labels. matchingOffset is the shift doCalc stored for this attempt.
    ClearOffsetNoise(node->GetTargetGWorld(), node->matchingOffset, node->matchingWidth);
    node->UnlockTargetGWorld();

    ULearnDiffMaster* master = node->GetMaster();
    if (!master) {
        node->calcError = memFullErr;
        return false;
    }
    const Rect& want = node->learnedRect;
    // The label world is kept in the master and reused while its bounds are the same. It holds the
    // latest pass, so MakeDetectGWorld must run before another labelling with the same master
    // overwrites the labels.
    if (master->labelWorld) {
        Rect have;
        GetPortBounds(master->labelWorld, &have);
        if (have.top != want.top || have.left != want.left || have.bottom != want.bottom ||
            have.right != want.right) {
            DisposeGWorld(master->labelWorld);
            master->labelWorld = nullptr;
        }
    }
    if (!master->labelWorld &&
        (NewGWorld(&master->labelWorld, 32, &want, nullptr, nullptr, 0) != noErr || !master->labelWorld)) {
        master->labelWorld = nullptr;
        node->calcError = memFullErr;
        return false;
    }

    node->LockTargetGWorld();
    if (!freshList(node)) {
        node->UnlockTargetGWorld();
        node->calcError = memFullErr;
        return false;
    }
    const LearnDiffDetectExcept filter = DetectExceptOf(*node);
    if (node->IsFloat())
        FloatLogicalFilter_Labeling(node->GetTargetGWorld(), master->labelWorld, node->labelInfo,
                                    kLabelCapacity, node->rgbWeightTotal, filter);
    else
        LogicalFilter_Labeling(node->GetTargetGWorld(), master->labelWorld, &node->labelInfo,
                               &node->labelInfoCapacity, kLabelListStep, node->rgbWeightTotal, filter);
    node->UnlockTargetGWorld();
    node->labelCount = CountLabel(node->labelInfo);
    node->labelingTime = elapsedSince(start);
    return true;
}

bool doCalc_LabelingvImage(ULearnDiff* node) {
    if (!node) return false;
    const std::uint64_t start = q7n::time::microseconds();
    Iutil_BufferRec* target = &node->current.v.target;
    vImage_ClearOffsetNoise(target, node->matchingOffset, node->matchingWidth);
    ULearnDiffMaster* master = node->GetMaster();
    if (!master) {
        node->calcError = memFullErr;
        return false;
    }
    Iutil_BufferRec& labels = master->labelImage;
    const Rect& want = node->learnedRect;
    if (labels.type != Iutil_ARGB8888 || labels.image.height != vImagePixelCount(want.bottom - want.top) ||
        labels.image.width != vImagePixelCount(want.right - want.left)) {
        Iutil_DisposeImage(&labels);
        if (Iutil_CreateImageFromRect(&labels, &want, Iutil_ARGB8888) != noErr) {
            node->calcError = memFullErr;
            return false;
        }
    }
    // Unlike the world path, a list with enough room is kept; the labelling starts it afresh, and
    // records left from an earlier pass lie behind the new end record.
    if (!node->labelInfo || node->labelInfoCapacity < long(kLabelCapacity) + 1) {
        if (!freshList(node)) {
            node->calcError = memFullErr;
            return false;
        }
    }
    vImage_LogicalFilter_Labeling(target, &labels, node->labelInfo, kLabelCapacity, node->rgbWeightTotal,
                                  node->learnMode, node->rgbLimit[0], DetectExceptOf(*node));
    node->labelCount = CountLabel(node->labelInfo);
    node->labelingTime = elapsedSince(start);
    return true;
}

UInt32 CountLabel(const ULearnDiff* node) {
    return node ? CountLabel(node->labelInfo) : 0;
}

void CalcLabelInfoAll(ULearnDiff* node, LabelInfoRec* info, UInt32* count) {
    CalcLabelInfoAll(node ? node->labelInfo : nullptr, info, count);
}

int DrawLabelRect(const ULearnDiff* node, const Rect* bounds, Point* centre, Rect* rects) {
    if (!node) return 0;
    const Rect* first = node->matchingRectCount ? &node->matchingRects[0] : nullptr;
    return DrawLabelRect(bounds, node->labelInfo, first, node->IsHalfSize(), centre, rects);
}

bool MakeDetectGWorld(const ULearnDiff* node, GWorldPtr source, GWorldPtr* result) {
    if (!node || !node->GetMaster()) return false;
    return MakeDetectGWorld(source, node->GetMaster()->labelWorld, node->labelInfo, result);
}

namespace {

constexpr float kArrowLength = 12.0f;
constexpr float kColourUnit = 65535.0f;

// An arrow stroke's offset: reduced in magnitude by half a pixel, then truncated.
float arrowOffset(float d) {
    // 11.6 becomes 11 and -11.6 becomes -11; anything below 1.5 in magnitude becomes 0.
    return std::trunc(d > 0 ? d - 0.5f : d < 0 ? d + 0.5f : 0.0f);
}

QDFloatPoint rectCentre(const Rect& r) {
    // The halving is done in whole numbers: left 3 and right 6 give 4, not 4.5.
    return QDFloatPoint{float((r.left + r.right) / 2), float((r.top + r.bottom) / 2)};
}

} // namespace

int DrawLabelRect(const ULearnDiff* node, CGrafPtr port, const LabelingRec* list, Point /*offset*/,
                  LabelRectMapProc map, unsigned char toPort) {
    if (!node || !port || !list || !list[1].label) return 0;
    const q7n::qd::SavedGWorld saved(port);
    RGBColor savedFore;
    GetForeColor(&savedFore);
    PenState savedPen;
    GetPenState(&savedPen);
    PenMode(patCopy);
    q7n::model::groupHooks().frameColor(1);
    learnDiffHooks().framePensize();
    // The hooks above may change the port's colour and pen; both are read back, because CGLine
    // takes its colour and width as arguments.
    PenState pen;
    GetPenState(&pen);
    const float penWidth = float(std::max<short>(pen.pnSize.h, 1));
    RGBColor fore;
    GetForeColor(&fore);

    const int scale = node->IsHalfSize() ? 2 : 1;
    const Point shift = toPort == 1 ? Point{node->boundsOrigin[0], node->boundsOrigin[1]} : Point{0, 0};
    auto place = [&](Rect r) {
        // Doubling comes before the shift because the origin is stored at full size: left 10 in a
        // half-size node with origin 40 lands at 60.
        r = Rect{SInt16(r.top * scale + shift.v), SInt16(r.left * scale + shift.h),
                 SInt16(r.bottom * scale + shift.v), SInt16(r.right * scale + shift.h)};
        return r;
    };
    Rect bounds;
    GetPortBounds(port, &bounds);
    const QDFloatPoint reference =
        rectCentre(node->matchingRectCount ? place(node->matchingRects[0]) : bounds);

    int drawn = 0;
    for (UInt32 i = 1; list[i].label; ++i) {
        const LabelingRec& l = list[i];
        if (!isLive(l)) continue;
        Rect r = place(Rect{l.top, l.left, l.bottom, l.right});
        // Runs before the frame is drawn and the centre computed, so the rectangle, its arrow and
        // its line all use the mapped place.
        if (map) map(&r, toPort);
        FrameRect(&r);
        const QDFloatPoint c = rectCentre(r);
        const float theta = std::atan2(reference.v - c.v, reference.h - c.h);
        const float red = fore.red / kColourUnit, green = fore.green / kColourUnit,
                    blue = fore.blue / kColourUnit;
        for (float side : {1.0f, -1.0f}) {
            // Each stroke starts at the label's centre and points to the reference, turned 15
            // degrees to one side. With the reference straight to the right theta is 0, phi is 105
            // or 75 degrees, and the strokes end 11 across and 2 down or 2 up from the centre.
            const float phi = theta + float(M_PI) / 2 + side * float(M_PI) / 12;
            const QDFloatPoint end{c.h + arrowOffset(std::sin(phi) * kArrowLength),
                                   c.v + arrowOffset(-std::cos(phi) * kArrowLength)};
            CGLine(port, c, end, red, green, blue, 1.0f, penWidth);
        }
        CGLine(port, c, reference, red, green, blue, 1.0f, penWidth);
        ++drawn;
    }
    SetPenState(&savedPen);
    RGBForeColor(&savedFore);
    return drawn;
}

} // namespace q7n::learndiff
