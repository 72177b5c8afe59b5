/*
 * Finds the region of similar colour around a clicked pixel and cuts it out as a mask.
 * MakeWandMask makes a scratch label image the size of the world, has MakeWandMask_Gun32 label it
 * and report the clicked region's box and pixel count, then copies that box out, keeping only the
 * clicked label's word. Labelling scans the pixels once for provisional labels, noting in a table
 * which labels meet, then rewrites the label image through that table and folds and packs the
 * region records. Label image, table and records share one numbering, which is what lets a pixel's
 * word lead back to its record.
 */
#include "imaging/iutil/magic_wand.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Steps by rowBytes, not width * 4, because record rows are padded: a width of 100 is held as 112
// pixels, or 448 bytes.
std::uint32_t* wandLabelRow(const vImage_Buffer* b, std::size_t y) {
    return reinterpret_cast<std::uint32_t*>(static_cast<UInt8*>(b->data) + y * b->rowBytes);
}

// Extends r by the pixels first..last of one row. The pixels of a row are taken run by run: a
// record grown once per pixel made each pixel wait for the previous one's store to the same record.
void wandExtend(MakeWand_LabelingRec& r, int row, int first, int last) {
    // Compared as int and narrowed back, so rows and columns must fit SInt16. Bounds are
    // inclusive: a run 3..7 adds 5 to count.
    r.top = static_cast<SInt16>(std::min<int>(r.top, row));
    r.bottom = static_cast<SInt16>(std::max<int>(r.bottom, row));
    r.left = static_cast<SInt16>(std::min<int>(r.left, first));
    r.right = static_cast<SInt16>(std::max<int>(r.right, last));
    r.count += last - first + 1;
}

bool wandSelected(const UInt8* p, const RGBColor& low, const RGBColor& high) {
    // Byte 0, alpha, takes no part. Both ends of the range count as inside, and the RGBColor
    // fields carry byte values 0 to 255 here, not 16-bit intensities.
    return p[1] >= low.red && p[1] <= high.red && p[2] >= low.green && p[2] <= high.green &&
           p[3] >= low.blue && p[3] <= high.blue;
}

} // namespace

// Lowers entries and never raises one: if old already leads to neww or below, nothing changes.
// With table[4] = 4, table[6] = 4 and table[7] = 6, a call with neww 2 and old 4 collects 4, 6 and
// 7 and sets all three entries to 2.
void MakeWandMask_TableUpdate(UInt16* table, UInt16 count, UInt16 neww, UInt16 old) {
    if (table[old] <= neww) return;
    // Every label whose entry leads to old through labels above neww follows it; the walk is kept
    // on a list of its own instead of a recursion as deep as the label count.
    std::vector<UInt16> set{old};
    // Lists each label at most once, so the walk ends even if entries formed a loop.
    std::vector<bool> seen(std::size_t(count) + 1, false);
    if (old <= count) seen[old] = true;
    for (std::size_t k = 0; k < set.size(); ++k) {
        const UInt16 x = set[k];
        if (x <= neww) continue;
        for (UInt16 i = 0; i <= count; ++i) {
            if (i != x && table[i] == x && !seen[i]) {
                seen[i] = true;
                set.push_back(i);
            }
            // Leaves before the increment: with count 65535 a UInt16 index would wrap to 0 and the
            // loop condition would hold forever.
            if (i == count) break;
        }
    }
    for (UInt16 s : set) table[s] = neww;
}

UInt16 MakeWandMask_Labeling(const vImage_Buffer* src, const vImage_Buffer* labels,
                             MakeWand_LabelingRec* records, UInt16 limit, RGBColor low, RGBColor high) {
    std::vector<UInt16> table(limit, 0);
    // Record 0 gathers the unlabelled pixels. Its inverted extent lets the first run set all four
    // bounds. Record 1, with label 0, ends the list until a region is made.
    records[0] = MakeWand_LabelingRec{32767, 32767, -1, -1, 0, 1, 0, 0};
    records[1] = MakeWand_LabelingRec{0, 0, 0, 0, 0, 0, 0, 0};
    for (std::size_t y = 0; y < labels->height; ++y)
        std::memset(wandLabelRow(labels, y), 0, labels->width * 4);
    UInt16 n = 0;
    const std::size_t height = std::min(src->height, labels->height);
    const std::size_t width = std::min(src->width, labels->width);
    // At least 3 by 3 pixels are needed, because the scan stays one pixel inside the edge and so
    // reads x - 1, x + 1 and y - 1 without bounds checks.
    if (height > 2 && width > 2 && limit >= 2) {
        const std::size_t end = width - 1;
        for (std::size_t y = 1; y + 1 < height; ++y) {
            const UInt8* s = static_cast<const UInt8*>(src->data) + y * src->rowBytes;
            std::uint32_t* up = wandLabelRow(labels, y - 1);
            std::uint32_t* row = wandLabelRow(labels, y);
            std::size_t x = 1;
            while (x < end) {
                // Unselected pixels keep label 0.
                const std::size_t clear = x;
                while (x < end && !wandSelected(s + x * 4, low, high)) row[x++] = 0xFF000000u;
                if (x > clear) wandExtend(records[0], int(y), int(clear), int(x - 1));
                // Selected pixels, a record's extent taken once per run of one label.
                UInt16 runLabel = 0;
                std::size_t runStart = x;
                while (x < end && wandSelected(s + x * 4, low, high)) {
                    // The four neighbours the scan has already labelled: three above and one to
                    // the left. The mask drops the 0xFF top byte and leaves the label.
                    const UInt16 nb[4] = {UInt16(up[x - 1] & 0xFFFFFF), UInt16(up[x] & 0xFFFFFF),
                                          UInt16(up[x + 1] & 0xFFFFFF), UInt16(row[x - 1] & 0xFFFFFF)};
                    UInt16 first = 0;
                    bool differ = false;
                    UInt16 m = 0xFFFF;
                    for (UInt16 l : nb) {
                        if (!l) continue;
                        if (!first)
                            first = l;
                        else if (l != first)
                            differ = true;
                        // The smallest table entry is taken, not the smallest label, so the pixel
                        // gets the label its neighbours already lead to.
                        m = std::min(m, table[l]);
                    }
                    UInt16 label = 0;
                    if (!first) {
                        // The last record and table entry stay free for the end of the list.
                        if (UInt32(n) + 2 < limit) {
                            // With limit 60000 the last label made is 59998, which leaves record
                            // 59999 for the terminator written after the scan.
                            ++n;
                            table[n] = n;
                            // The count starts at 0 because the run's pixels are added when the
                            // run is flushed, this one included.
                            records[n] =
                                MakeWand_LabelingRec{SInt16(y), SInt16(x), SInt16(y), SInt16(x), 0, n, 0, 0};
                            label = n;
                        }
                    } else if (!differ) {
                        label = first;
                    } else {
                        for (UInt16 l : nb) {
                            if (l && l != m) {
                                MakeWandMask_TableUpdate(table.data(), n, m, table[l]);
                                break;
                            }
                        }
                        label = m;
                    }
                    // Flushes the run when the label changes. At the run's first pixel x equals
                    // runStart, so nothing is flushed under the initial label 0.
                    if (label != runLabel && x > runStart) {
                        wandExtend(records[runLabel], int(y), int(runStart), int(x - 1));
                        runStart = x;
                    }
                    runLabel = label;
                    row[x++] = 0xFF000000u | label;
                }
                if (x > runStart) wandExtend(records[runLabel], int(y), int(runStart), int(x - 1));
            }
        }
    }
    // Must come before MakeWandMask_LabelUpdate, which zeroes the entries of merged labels;
    // renumbering afterwards would turn their pixels into background.
    MakeWandMask_LabelingRenumber(labels, nullptr, table.data());
    // MakeWandMask_PackLabel stops at the first label 0, so the list has to be ended before it
    // runs.
    records[n + 1].label = 0;
    MakeWandMask_LabelUpdate(records, table.data(), n);
    MakeWandMask_PackLabel(records);
    return n;
}

void MakeWandMask_LabelingRenumber(const vImage_Buffer* labels, const void*, const UInt16* table) {
    for (std::size_t y = 0; y < labels->height; ++y) {
        std::uint32_t* row = wandLabelRow(labels, y);
        // Entry 0 stays 0, so background keeps label 0, and the untouched edge words change from 0
        // to 0xFF000000.
        for (std::size_t x = 0; x < labels->width; ++x) row[x] = 0xFF000000u | table[row[x] & 0xFFFF];
    }
}

void MakeWandMask_LabelUpdate(MakeWand_LabelingRec* records, UInt16* table, UInt16 count) {
    // Each merged label's entry names its root, a smaller label, so one pass over the labels folds
    // every record into its root.
    for (UInt32 q = 1; q <= count; ++q) {
        const UInt16 i = table[q];
        // Skips labels that are their own root. For table[5] = 2, record 5 is folded into record 2
        // and left with count 0, which marks it for dropping.
        if (i == 0 || i >= q) continue;
        MakeWand_LabelingRec& root = records[i];
        MakeWand_LabelingRec& r = records[q];
        root.count += r.count;
        r.count = 0;
        root.top = std::min(root.top, r.top);
        root.left = std::min(root.left, r.left);
        root.bottom = std::max(root.bottom, r.bottom);
        root.right = std::max(root.right, r.right);
        table[q] = 0;
    }
}

// Compacts in place; the write index never passes the read index. Records keep their label, so if
// 2 merged into 1, labels 1 and 3 end up at indexes 1 and 2. Look regions up by label, not by
// index.
long MakeWandMask_PackLabel(MakeWand_LabelingRec* records) {
    long kept = 0;
    std::size_t i = 1;
    for (; records[i].label != 0; ++i) {
        if (records[i].count == 0) continue;
        records[kept + 1] = records[i];
        records[kept + 1].reserved1 = records[kept + 1].reserved2 = 0;
        ++kept;
    }
    records[kept + 1].label = 0;
    return kept;
}

MakeWand_LabelingRec* MakeMaskWand_FoundLabel(MakeWand_LabelingRec* records, UInt16 label) {
    for (std::size_t i = 1; records[i].label != 0; ++i)
        if (records[i].label == label) return &records[i];
    return nullptr;
}

long MakeWandMask_Gradation32(GWorldPtr, Iutil_BufferRec*, short, short, float, Rect*) {
    return 0;
}

long MakeWandMask_Gun32(GWorldPtr world, Iutil_BufferRec* labels, short h, short v, float tolerance,
                        Rect* box) {
    if (!world || !labels || labels->type != Iutil_ARGB8888 || !labels->image.data ||
        labels->image.width == 0 || labels->image.height == 0)
        return 0;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (!pm || !*pm || !(**pm).baseAddr || (**pm).pixelSize != 32) return 0;
    const Rect bounds = (**pm).bounds;
    const long width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
    // Only the inside of the one-pixel frame is ever labelled.
    if (h < 1 || v < 1 || h > width - 2 || v > height - 2) return 0;
    auto* records =
        static_cast<MakeWand_LabelingRec*>(std::calloc(kWandLabelLimit, sizeof(MakeWand_LabelingRec)));
    if (!records) return 0;
    const std::uint32_t c = PickupGWorldValue32(world, h, v);
    // The scaled tolerance is held to a byte so that 1.0 is the widest box, not the narrowest.
    const double scaled = static_cast<double>(tolerance) * 256.0;
    const int t = scaled <= 0.0 ? 0 : scaled >= 255.0 ? 255 : static_cast<int>(scaled);
    const int ch[3] = {int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
    // Clamped before the conversion to UInt16, where a negative bound would wrap to a large one.
    // Tolerance 0.1 gives t = 25, so a red of 10 accepts 0 to 35.
    RGBColor low{UInt16(std::max(ch[0] - t, 0)), UInt16(std::max(ch[1] - t, 0)),
                 UInt16(std::max(ch[2] - t, 0))};
    RGBColor high{UInt16(std::min(ch[0] + t, 255)), UInt16(std::min(ch[1] + t, 255)),
                  UInt16(std::min(ch[2] + t, 255))};
    // The caller's lock state is saved first and put back after labelling, so pixels that came in
    // locked stay locked.
    const GWorldFlags state = GetPixelsState(pm);
    LockPixels(pm);
    vImage_Buffer src{(**pm).baseAddr, vImagePixelCount(height), vImagePixelCount(width),
                      std::size_t(GetPixRowBytes(pm))};
    MakeWandMask_Labeling(&src, &labels->image, records, kWandLabelLimit, low, high);
    SetPixelsState(pm, state);
    long count = 0;
    // An unlabelled pixel reads 0xFF000000, not 0. Its label 0 matches no record before the
    // terminator, so count stays 0 and box is left alone.
    const std::uint32_t l = Iutil_PickupValue32(labels, h, v);
    if (l != 0) {
        for (std::size_t i = 1; records[i].label != 0; ++i) {
            if (records[i].label == (l & 0xFFFF)) {
                box->top = records[i].top;
                box->left = records[i].left;
                box->bottom = records[i].bottom;
                box->right = records[i].right;
                count = records[i].count;
                break;
            }
        }
    }
    std::free(records);
    return count;
}

long MakeWandMask(GWorldPtr world, Iutil_BufferRec* mask, short h, short v, MakeWandType type,
                  float tolerance) {
    if (!world || !mask) return 0;
    Rect bounds;
    GetPortBounds(world, &bounds);
    Iutil_BufferRec temp{};
    if (Iutil_CreateImage(&temp, std::uint32_t(bounds.bottom - bounds.top),
                          std::uint32_t(bounds.right - bounds.left), Iutil_ARGB8888) != 0)
        return 0;
    long count = 0;
    if (type == kMakeWandGun) {
        Rect box{};
        count = MakeWandMask_Gun32(world, &temp, h, v, tolerance, &box);
        if (count != 0) {
            // Compares the whole label word, top byte included, so other regions that reach into
            // the box come out as 0.
            const std::uint32_t match = Iutil_PickupValue32(&temp, h, v);
            // Records hold the last row and column, while a Rect ends one past them: rows 4 to 6
            // need bottom 7.
            const Rect r{box.top, box.left, SInt16(box.bottom + 1), SInt16(box.right + 1)};
            // A failed copy also returns 0, so a nonzero count means the mask image was made.
            if (Iutil_CreateHollowOutPickupImage(&temp, mask, &r, match, 0xFFFF0000u) != 0) count = 0;
        }
    }
    Iutil_DisposeImage(&temp);
    return count;
}
