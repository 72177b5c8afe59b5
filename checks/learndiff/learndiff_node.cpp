/*
 * Keeps a learned-difference node's images in three sets: current, which is learned into, backup,
 * taken when a step is counted, and trial, a side copy. A node works with pixel worlds or with
 * planar buffers, and IsPlanar decides which of them the copy and set-lock methods touch.
 * CountLearnStep saves current into backup before it counts; Test_doCalc brings that backup back
 * and calculates again with the present parameters. The master holds the nodes in a list, hands
 * settings on to each of them, and saves and loads them in list order.
 */
#include "checks/learndiff/learndiff_node.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "camera/camera_worlds.h"
#include "checks/learndiff/learndiff_labelling.h"
#include "checks/learndiff/learndiff_update.h"
#include "imaging/pixels/float_worlds.h"
#include "imaging/sharedmem/sharemem.h"

namespace q7n::learndiff {

namespace {

using camera::worldBounds;

int clampTo(int value, int low, int high) {
    return std::clamp(value, low, high);
}
float clampTo(float value, float low, float high) {
    return std::clamp(value, low, high);
}

Rect atOrigin(Rect r) {
    return Rect{0, 0, SInt16(r.bottom - r.top), SInt16(r.right - r.left)};
}

bool sameSize(Rect a, Rect b) {
    return a.bottom - a.top == b.bottom - b.top && a.right - a.left == b.right - b.left;
}

enum class WorldKind { argb, floats, counter };

// A world of src's bounds (moved to the origin) of the kind; null without memory.
GWorldPtr newWorldLike(GWorldPtr src, WorldKind kind) {
    // Only the size of src is taken over; its position is dropped.
    Rect r = atOrigin(worldBounds(src));
    GWorldPtr world = nullptr;
    OSErr err = 0;
    // NewFloatGWorld takes the image's width, not the world's: a source world 1280 wide is passed
    // on as 640.
    if (kind == WorldKind::floats) {
        // A float world's bounds are twice the image's width.
        r.right = SInt16(r.right / 2);
        err = NewFloatGWorld(&world, &r);
    } else {
        err = ShareMem_NewGWorld(&world, kind == WorldKind::counter ? 16 : 32, &r);
    }
    // A call that reports an error may still have set the world; it is released here so that
    // callers need to test only for null.
    if (err != 0 && world != nullptr) {
        ShareMem_DisposeGWorld(world);
        world = nullptr;
    }
    return world;
}

// Copies src's pixels into *dst, making *dst when missing or of another size.
OSErr copyWorld(GWorldPtr src, GWorldPtr* dst, WorldKind kind) {
    // An absent source is an error here, not an empty copy. Callers with an optional image, such
    // as difference2, test for null first.
    if (src == nullptr) return -50;
    // A world of the right size is reused, so repeated backups of the same images allocate
    // nothing. One of another size is dropped and its pointer cleared, which leads into the
    // creation below.
    if (*dst != nullptr && !sameSize(worldBounds(src), worldBounds(*dst))) {
        ShareMem_DisposeGWorld(*dst);
        *dst = nullptr;
    }
    if (*dst == nullptr) {
        *dst = newWorldLike(src, kind);
        if (*dst == nullptr) return -108;
    }
    // Both worlds stay locked while their base addresses are in use; the unlocks follow only after
    // the last row.
    ShareMem_Lock(src);
    ShareMem_Lock(*dst);
    PixMapHandle a = GetGWorldPixMap(src);
    PixMapHandle b = GetGWorldPixMap(*dst);
    const Rect r = worldBounds(src);
    // The two worlds may pad their rows differently. Each row is addressed with its own world's
    // row length and only the shorter length is copied, so neither row is overrun.
    const std::size_t bytes = std::size_t(std::min(GetPixRowBytes(a), GetPixRowBytes(b)));
    for (int y = 0; y < r.bottom - r.top; ++y)
        std::memcpy(GetPixBaseAddr(b) + std::size_t(y) * std::size_t(GetPixRowBytes(b)),
                    GetPixBaseAddr(a) + std::size_t(y) * std::size_t(GetPixRowBytes(a)), bytes);
    ShareMem_Unlock(*dst);
    ShareMem_Unlock(src);
    return 0;
}

// The planar counterpart of copyWorld: dst is reused while type, height and width match and is
// made anew otherwise. A source of type 0 holds no image and gives -108.
OSErr copyPlanar(const Iutil_BufferRec& src, Iutil_BufferRec* dst) {
    if (src.type == 0) return -108;
    // Height and width are read from planeR when the planar bit is set and from the single buffer
    // otherwise; each record is judged by its own type.
    const vImage_Buffer& s = src.type & Iutil_PlanerBit ? src.planeR : src.image;
    const vImage_Buffer& d = dst->type & Iutil_PlanerBit ? dst->planeR : dst->image;
    if (dst->type != 0 && (dst->type != src.type || d.height != s.height || d.width != s.width))
        Iutil_DisposeImage(dst);
    // Also reached after the disposal above, which therefore has to leave dst->type at 0.
    if (dst->type == 0) {
        if (Iutil_CreateImage(dst, std::uint32_t(s.height), std::uint32_t(s.width), src.type) != 0)
            return -108;
        dst->top = src.top;
        dst->left = src.left;
    }
    return Iutil_CopyvImage(&src, dst);
}

void lockWorld(GWorldPtr world) {
    ShareMem_Lock(world);
}
void unlockWorld(GWorldPtr world) {
    ShareMem_Unlock(world);
}

// Clearing the pointer matters as much as the release: copyWorld and SetLearnMode take a non-null
// world for a live image.
void disposeWorld(GWorldPtr* world) {
    ShareMem_DisposeGWorld(*world);
    *world = nullptr;
}

void disposeWorlds(LearnDiffGImagesRec* set) {
    for (GWorldPtr* w : {&set->learned, &set->target, &set->difference, &set->difference2, &set->counter})
        disposeWorld(w);
}

// The set's worlds in locking order: target, learned, difference, difference2, counter.
void lockSet(const LearnDiffGImagesRec& set, bool lock) {
    // Locking and unlocking run through the worlds in the same order, and members that are null
    // are passed on too.
    for (GWorldPtr w : {set.target, set.learned, set.difference, set.difference2, set.counter})
        lock ? lockWorld(w) : unlockWorld(w);
}

} // namespace

// ---- node

ULearnDiff::ULearnDiff() {
    // The mask list exists from the start and is replaced, not just removed, by ResetLearn,
    // because SaveMaskData uses it without a null test.
    maskData = new ULearnDiffMaskData;
    labelInfo = static_cast<LabelingRec*>(std::calloc(kLabelInfoStep, sizeof(LabelingRec)));
    // The capacity is 0 when the allocation failed, so it tells how many records labelInfo really
    // has.
    labelInfoCapacity = labelInfo != nullptr ? kLabelInfoStep : 0;
    InitGImages(&current);
    InitGImages(&backup);
    InitGImages(&trial);
}

ULearnDiff::~ULearnDiff() {
    DisposeImages();
    std::free(labelInfo);
    delete maskData;
}

void ULearnDiff::InitvImages(LearnDiffvImagesRec* set) {
    *set = LearnDiffvImagesRec{};
}

// Overwrites the pointers without releasing anything, so it suits a fresh set or one whose images
// are already disposed.
void ULearnDiff::InitGImages(LearnDiffGImagesRec* set) {
    set->learned = set->target = set->difference = set->difference2 = set->counter = nullptr;
    InitvImages(&set->v);
}

void ULearnDiff::DisposevImages(LearnDiffvImagesRec* set) {
    for (Iutil_BufferRec* r :
         {&set->learned, &set->target, &set->difference, &set->difference2, &set->counter})
        Iutil_DisposeImage(r);
    // Resets the whole records after the disposal, so that their type is 0 and later tests see no
    // image.
    InitvImages(set);
}

void ULearnDiff::DisposeGImages(LearnDiffGImagesRec* set) {
    disposeWorlds(set);
    DisposevImages(&set->v);
}

void ULearnDiff::DisposeImages() {
    DisposeGImages(&current);
    DisposeGImages(&backup);
    DisposeGImages(&trial);
}

// Puts the node back to the state before learning: no images in any set, count 0, weight 1 and an
// empty mask list. Settings such as limits, step weight and matching rectangles stay as they are.
// With the difference images gone, SetLearnMode accepts a new mode again.
void ULearnDiff::ResetLearn() {
    DisposeImages();
    learnCount = 0;
    learnWeight = 1.0F;
    delete maskData;
    maskData = new ULearnDiffMaskData;
}

// Answers false and keeps the old mode while a difference image exists, so callers have to look at
// the result.
bool ULearnDiff::SetLearnMode(unsigned short mode) {
    // A planar node learns into its planar difference image, which pins the mode just as the world.
    if (current.difference != nullptr || current.v.difference.type != 0) return false;
    learnMode = mode;
    return true;
}

// The lower bound of 1 also protects CountLearnStep, which takes the learn count modulo this
// value.
void ULearnDiff::SetLearnStepWeight(int step) {
    learnStepWeight = UInt16(clampTo(step, 1, 999));
}

void ULearnDiff::SetRGBLimit(float r, float g, float b) {
    rgbLimit[0] = r;
    rgbLimit[1] = g;
    rgbLimit[2] = b;
}

void ULearnDiff::GetRGBLimit(float* r, float* g, float* b) const {
    *r = rgbLimit[0];
    *g = rgbLimit[1];
    *b = rgbLimit[2];
}

// Takes ints so that values outside a byte are clamped before they are narrowed: 300 is stored as
// 255, where a plain cast would give 44.
void ULearnDiff::SetRGBWeight(int r, int g, int b) {
    rgbWeight[0] = UInt8(clampTo(r, 0, 255));
    rgbWeight[1] = UInt8(clampTo(g, 0, 255));
    rgbWeight[2] = UInt8(clampTo(b, 0, 255));
}

void ULearnDiff::GetRGBWeight(unsigned char* r, unsigned char* g, unsigned char* b) const {
    *r = rgbWeight[0];
    *g = rgbWeight[1];
    *b = rgbWeight[2];
}

// The upper bound is three weights of 255; the lower bound keeps the total from becoming 0.
void ULearnDiff::SetRGBWeightTotal(int total) {
    rgbWeightTotal = UInt16(clampTo(total, 1, 765));
}

void ULearnDiff::WeightTotalRange(unsigned short* low, unsigned short* high) {
    *low = 100;
    *high = 500;
}

// Each value is clamped on its own, the whole numbers to 1..9999 and the ratios to 0.01..100; a
// density of 0 is stored as 0.01.
void ULearnDiff::SetDetectExcept(int area, int maxH, int maxW, int minH, int minW, float hPerW, float wPerH,
                                 float density) {
    constexpr int kLow = 1, kHigh = 9999;
    constexpr float kRatioLow = 0.01F, kRatioHigh = 100.0F;
    minArea = UInt16(clampTo(area, kLow, kHigh));
    maxHeight = UInt16(clampTo(maxH, kLow, kHigh));
    maxWidth = UInt16(clampTo(maxW, kLow, kHigh));
    minHeight = UInt16(clampTo(minH, kLow, kHigh));
    minWidth = UInt16(clampTo(minW, kLow, kHigh));
    maxHeightPerWidth = clampTo(hPerW, kRatioLow, kRatioHigh);
    maxWidthPerHeight = clampTo(wPerH, kRatioLow, kRatioHigh);
    minDensity = clampTo(density, kRatioLow, kRatioHigh);
}

void ULearnDiff::GetDetectExcept(unsigned short* area, unsigned short* maxH, unsigned short* maxW,
                                 unsigned short* minH, unsigned short* minW, float* hPerW, float* wPerH,
                                 float* density) const {
    *area = minArea;
    *maxH = maxHeight;
    *maxW = maxWidth;
    *minH = minHeight;
    *minW = minWidth;
    *hPerW = maxHeightPerWidth;
    *wPerH = maxWidthPerHeight;
    *density = minDensity;
}

void ULearnDiff::SetLearnStartCount(int count) {
    learnStartCount = UInt16(clampTo(count, 1, 999));
}

void ULearnDiff::SetMovePosition(long first, long second) {
    movePosition[0] = SInt32(first);
    movePosition[1] = SInt32(second);
}

void ULearnDiff::GetMovePosition(long* first, long* second) const {
    *first = movePosition[0];
    *second = movePosition[1];
}

// True until learnCount reaches learnStartCount, and again whenever additional steps are pending.
// With a start count of 5, counts 0 to 4 are learning and 5 is not, unless addLearnCount is
// non-zero.
bool ULearnDiff::NowLearning() const {
    return learnCount < learnStartCount || addLearnCount != 0;
}

// Has to run before the step changes the current images, because the backup it takes is what
// Test_doCalc starts from. When the backup fails, the error is kept in calcError and neither the
// count nor the weight moves.
OSErr ULearnDiff::CountLearnStep() {
    if (OSErr err = BackupImages()) {
        calcError = err;
        return err;
    }
    ++learnCount;
    // The weight shrinks once per learnStepWeight steps. With a step weight of 10 and a down
    // weight of 0.5 it is 0.5 at count 10 and about 0.016 at count 60; at count 70 it would be
    // 0.008, falls below the limit and becomes 0, where further multiplying keeps it.
    if (learnCount % learnStepWeight == 0) {
        learnWeight *= learnDownWeight;
        if (learnWeight < 0.01F) learnWeight = 0.0F;
    }
    return 0;
}

// Stores rectangles in node coordinates. The special count kReplaceFirstRect overwrites only the
// first rectangle and leaves the stored number alone; any other count sets the number, and
// rectangles beyond kMaxMatchingRects are dropped.
void ULearnDiff::SetMatchingRects(const Rect* rects, unsigned short count, unsigned char toNode) {
    unsigned short n = count;
    if (count == kReplaceFirstRect)
        n = 1;
    else {
        n = std::min(count, kMaxMatchingRects);
        matchingRectCount = n;
    }
    for (unsigned short i = 0; i < n; ++i) {
        Rect r = rects[i];
        // The origin is taken off before the halving, since it is in full-size coordinates;
        // GetMatchingRects undoes the two steps in reverse order. Index 0 is vertical, index 1
        // horizontal.
        if (toNode == 1) {
            r.top = SInt16(r.top - boundsOrigin[0]);
            r.bottom = SInt16(r.bottom - boundsOrigin[0]);
            r.left = SInt16(r.left - boundsOrigin[1]);
            r.right = SInt16(r.right - boundsOrigin[1]);
        }
        if (IsHalfSize()) {
            // The size is measured before top and left change and is halved by itself, so
            // rectangles of equal size stay equal wherever they lie. Top 5 and bottom 16 give 2
            // and 7, a height of 5; halving both edges would give 2 and 8.
            const int height = r.bottom - r.top, width = r.right - r.left;
            r.top = SInt16(r.top / 2);
            r.left = SInt16(r.left / 2);
            r.bottom = SInt16(r.top + height / 2);
            r.right = SInt16(r.left + width / 2);
        }
        matchingRects[i] = r;
    }
}

// On entry *count is the room in rects, on return the number filled in, so the caller must set it
// before the call.
void ULearnDiff::GetMatchingRects(Rect* rects, unsigned short* count, unsigned char toPort) const {
    *count = std::min(*count, matchingRectCount);
    // Doubling does not bring back what the halving cut off: 5 to 16, stored as 2 to 7, comes out
    // as 4 to 14.
    const int scale = IsHalfSize() ? 2 : 1;
    for (unsigned short i = 0; i < *count; ++i) {
        Rect r = matchingRects[i];
        r.top = SInt16(r.top * scale);
        r.left = SInt16(r.left * scale);
        r.bottom = SInt16(r.bottom * scale);
        r.right = SInt16(r.right * scale);
        if (toPort == 1) {
            r.top = SInt16(r.top + boundsOrigin[0]);
            r.bottom = SInt16(r.bottom + boundsOrigin[0]);
            r.left = SInt16(r.left + boundsOrigin[1]);
            r.right = SInt16(r.right + boundsOrigin[1]);
        }
        rects[i] = r;
    }
}

// The single lock methods from here on act on whichever world the set holds at that moment. A lock
// and its unlock must therefore enclose no call that replaces or disposes the world.
void ULearnDiff::LockLearndGWorld() {
    lockWorld(current.learned);
}
void ULearnDiff::UnlockLearndGWorld() {
    unlockWorld(current.learned);
}
void ULearnDiff::LockTargetGWorld() {
    lockWorld(current.target);
}
void ULearnDiff::UnlockTargetGWorld() {
    unlockWorld(current.target);
}
void ULearnDiff::LockDifferenceGWorld() {
    lockWorld(current.difference);
}
void ULearnDiff::UnlockDifferenceGWorld() {
    unlockWorld(current.difference);
}
void ULearnDiff::LockDifferenceGWorld2() {
    lockWorld(current.difference2);
}
void ULearnDiff::UnlockDifferenceGWorld2() {
    unlockWorld(current.difference2);
}
void ULearnDiff::LockBakLearndGWorld() {
    lockWorld(backup.learned);
}
void ULearnDiff::UnlockBakLearndGWorld() {
    unlockWorld(backup.learned);
}
void ULearnDiff::LockBakTargetGWorld() {
    lockWorld(backup.target);
}
void ULearnDiff::UnlockBakTargetGWorld() {
    unlockWorld(backup.target);
}
void ULearnDiff::LockBakDifferenceGWorld() {
    lockWorld(backup.difference);
}
void ULearnDiff::UnlockBakDifferenceGWorld() {
    unlockWorld(backup.difference);
}
void ULearnDiff::LockBakDifferenceGWorld2() {
    lockWorld(backup.difference2);
}
void ULearnDiff::UnlockBakDifferenceGWorld2() {
    unlockWorld(backup.difference2);
}

// Nothing happens on a planar node, whose images are the buffers in v and not these worlds. Lock
// and unlock make the same test, so they stay paired as long as the node's kind does not change
// between them.
void ULearnDiff::ShareMemLockImages() {
    if (!IsPlanar()) lockSet(current, true);
}
void ULearnDiff::ShareMemUnlockImages() {
    if (!IsPlanar()) lockSet(current, false);
}
void ULearnDiff::ShareMemLockBackupImages() {
    if (!IsPlanar()) lockSet(backup, true);
}
void ULearnDiff::ShareMemUnlockBackupImages() {
    if (!IsPlanar()) lockSet(backup, false);
}

// Target, learned and difference must exist in src; difference2 and counter are copied only when
// present, and otherwise dst keeps what it had. The first error ends the copy, with the images
// before it already replaced in dst.
OSErr ULearnDiff::CopyGImages(const LearnDiffGImagesRec* src, LearnDiffGImagesRec* dst) {
    if (IsPlanar()) return -50;
    const WorldKind kind = IsFloat() ? WorldKind::floats : WorldKind::argb;
    for (auto [s, d] : {std::pair{src->target, &dst->target}, std::pair{src->learned, &dst->learned},
                        std::pair{src->difference, &dst->difference}})
        if (OSErr err = copyWorld(s, d, kind)) return err;
    // The backup holds every image the rules write, the lower envelope whenever the set has one.
    if (src->difference2 != nullptr)
        if (OSErr err = copyWorld(src->difference2, &dst->difference2, kind)) return err;
    // The counter is made as a 16-bit world whatever the kind of the other images.
    if (src->counter != nullptr) return copyWorld(src->counter, &dst->counter, WorldKind::counter);
    return 0;
}

// Follows the same rules as CopyGImages for the buffers in v, with type 0 in place of a null
// pointer. A missing target, learned or difference gives -108 from copyPlanar.
OSErr ULearnDiff::CopyvImages(const LearnDiffvImagesRec* src, LearnDiffvImagesRec* dst) {
    if (!IsPlanar()) return -50;
    for (auto [s, d] : {std::pair{&src->target, &dst->target}, std::pair{&src->learned, &dst->learned},
                        std::pair{&src->difference, &dst->difference}})
        if (OSErr err = copyPlanar(*s, d)) return err;
    if (src->difference2.type != 0)
        if (OSErr err = copyPlanar(src->difference2, &dst->difference2)) return err;
    if (src->counter.type != 0) return copyPlanar(src->counter, &dst->counter);
    return 0;
}

// The one place that chooses between the two copies; the backup, restore and trial methods differ
// only in source and destination. In planar mode the worlds of the set are not copied.
OSErr ULearnDiff::copySet(const LearnDiffGImagesRec* src, LearnDiffGImagesRec* dst) {
    return IsPlanar() ? CopyvImages(&src->v, &dst->v) : CopyGImages(src, dst);
}

OSErr ULearnDiff::BackupImages() {
    return copySet(&current, &backup);
}
OSErr ULearnDiff::RestoreBackupImages() {
    return copySet(&backup, &current);
}
OSErr ULearnDiff::TempBackupImages() {
    return copySet(&current, &trial);
}
OSErr ULearnDiff::TempRestoreBackupImages() {
    return copySet(&trial, &current);
}

// Releases only the form that TempBackupImages filled for this kind of node.
void ULearnDiff::TempReleaseBackupImages() {
    if (IsPlanar())
        DisposevImages(&trial.v);
    else
        disposeWorlds(&trial);
}

void ULearnDiff::DisposeBackupImages() {
    DisposeGImages(&backup);
}

// Makes 32-bit worlds from the planar images of current and backup and from the master's label
// image, skipping records of type 0. An error ends the work and leaves the worlds made so far,
// which vImage_ReleaseGWorlds disposes for the node's own sets. The label world belongs to the
// master and is not released there.
OSErr ULearnDiff::vImage_MakeGWorlds() {
    if (!IsPlanar()) return -50;
    auto make = [](LearnDiffGImagesRec* set) -> OSErr {
        for (auto [rec, world] :
             {std::pair{&set->v.learned, &set->learned}, std::pair{&set->v.target, &set->target},
              std::pair{&set->v.difference, &set->difference},
              std::pair{&set->v.difference2, &set->difference2}, std::pair{&set->v.counter, &set->counter}})
            if (rec->type != 0)
                if (OSErr err = Iutil_vImageToGWorld(rec, world, 32)) return err;
        return 0;
    };
    if (OSErr err = make(&current)) return err;
    if (ULearnDiffMaster* master = GetMaster(); master != nullptr && master->labelImage.type != 0)
        if (OSErr err = Iutil_vImageToGWorld(&master->labelImage, &master->labelWorld, 32)) return err;
    return make(&backup);
}

void ULearnDiff::vImage_ReleaseGWorlds() {
    // Outside planar mode the worlds are the node's images themselves, not views of them.
    if (!IsPlanar()) return;
    disposeWorlds(&current);
    disposeWorlds(&backup);
    disposeWorlds(&trial);
}

// Overwrites the current images. TempBackupImages before and TempRestoreBackupImages after can
// keep them, since the trial set is not touched here. The learn count and weight stay unchanged.
OSErr ULearnDiff::Test_doCalc() {
    if (OSErr err = RestoreBackupImages()) return err;
    // The last step again with the parameters as they are now, so that a setting panel previews
    // what its change would have detected; the result is only shown, never used.
    if (IsPlanar())
        doCalc_LearnDiffvImage(*this);
    else
        doCalc_LearnDiffGWorld(*this);
    // The opposite of NowLearning: labelling runs only once learning is over and no additional
    // steps are pending.
    if (learnCount >= learnStartCount && addLearnCount == 0) {
        if (IsPlanar())
            doCalc_LabelingvImage(this);
        else
            doCalc_LabelingGWorld(this);
    }
    return noErr;
}

// A planar node answers true without looking at the master; any other node needs a master that
// holds a label world.
bool ULearnDiff::IsAvailableLabelImage() const {
    if (IsPlanar()) return true;
    const ULearnDiffMaster* master = GetMaster();
    return master != nullptr && master->labelWorld != nullptr;
}

// Null when the node has no owner or the owner is not a ULearnDiffMaster, so callers test the
// result.
ULearnDiffMaster* ULearnDiff::GetMaster() const {
    return dynamic_cast<ULearnDiffMaster*>(namedOwner);
}

// ---- master

ULearnDiffMaster::ULearnDiffMaster() {
    // All planar images of the nodes share one alpha plane.
    Iutil_SetShareAChannel(1);
}

ULearnDiffMaster::~ULearnDiffMaster() {
    ShareMem_DisposeGWorld(labelWorld);
    labelWorld = nullptr;
    Iutil_DisposeImage(&labelImage);
}

// Appends n nodes to those already there. A node that cannot be added is deleted here, as the list
// did not take it over; nodes added before the failure stay.
OSErr ULearnDiffMaster::CreateLearnDiffNodes(unsigned short n) {
    for (unsigned short i = 0; i < n; ++i) {
        auto* node = new (std::nothrow) ULearnDiff;
        if (node == nullptr || AddNode(node) == nullptr) {
            delete node;
            return -108;
        }
    }
    return 0;
}

OSErr ULearnDiffMaster::SaveAll(short refNum) {
    if (GetNumOfNode() == 0) return -1;
    for (long i = 0; i < GetNumOfNode(); ++i)
        if (OSErr err = node(i)->Save(refNum)) return err;
    return 0;
}

// Reads into nodes that already exist, one after the other in the order SaveAll wrote them, so the
// nodes must be created first and in the same number. An empty list gives -1, and the first error
// leaves the later nodes unread.
OSErr ULearnDiffMaster::LoadAll(short refNum) {
    if (GetNumOfNode() == 0) return -1;
    for (long i = 0; i < GetNumOfNode(); ++i)
        if (OSErr err = node(i)->Load(refNum)) return err;
    return 0;
}

// The setters below go through this helper and reach only nodes present at the call; nodes created
// later keep their own defaults. Clamping is left to the node's setter.
template <class F> static void forEachNode(ULearnDiffMaster& m, F f) {
    for (long i = 0; i < m.GetNumOfNode(); ++i) f(*m.node(i));
}

void ULearnDiffMaster::SetLearnWeight(float w) {
    forEachNode(*this, [&](ULearnDiff& n) { n.SetLearnWeight(w); });
}
void ULearnDiffMaster::SetLearnStepWeight(unsigned short step) {
    forEachNode(*this, [&](ULearnDiff& n) { n.SetLearnStepWeight(step); });
}
void ULearnDiffMaster::SetLearnDownWeight(float w) {
    forEachNode(*this, [&](ULearnDiff& n) { n.SetLearnDownWeight(w); });
}
void ULearnDiffMaster::SetRGBLimit(float r, float g, float b) {
    forEachNode(*this, [&](ULearnDiff& n) { n.SetRGBLimit(r, g, b); });
}
void ULearnDiffMaster::SetRGBWeight(unsigned char r, unsigned char g, unsigned char b) {
    forEachNode(*this, [&](ULearnDiff& n) { n.SetRGBWeight(r, g, b); });
}
void ULearnDiffMaster::SetRGBWeightTotal(unsigned short total) {
    forEachNode(*this, [&](ULearnDiff& n) { n.SetRGBWeightTotal(total); });
}
void ULearnDiffMaster::SetDetectExcept(unsigned short area, unsigned short maxH, unsigned short maxW,
                                       unsigned short minH, unsigned short minW, float hPerW, float wPerH,
                                       float density) {
    forEachNode(*this, [&](ULearnDiff& n) {
        n.SetDetectExcept(area, maxH, maxW, minH, minW, hPerW, wPerH, density);
    });
}
void ULearnDiffMaster::SetLearnStartCount(unsigned short count) {
    forEachNode(*this, [&](ULearnDiff& n) { n.SetLearnStartCount(count); });
}
// Unlike its neighbours this one calls AddLearnCount on the nodes, not a setter of the same name.
void ULearnDiffMaster::SetAddLearnCount(unsigned short count) {
    forEachNode(*this, [&](ULearnDiff& n) { n.AddLearnCount(count); });
}
void ULearnDiffMaster::SetProtectImageFlags(unsigned short flags) {
    forEachNode(*this, [&](ULearnDiff& n) { n.SetProtectImageFlags(flags); });
}

} // namespace q7n::learndiff
