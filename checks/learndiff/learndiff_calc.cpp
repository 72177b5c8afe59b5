// The learned-difference calculation and the first envelopes.
//
// Invariants: the half-size working image lives only for one outside call and is disposed on every
// return; a step is taken back only while restored is 0 and something was learned; retries run
// with isRetry 1 and never unlock the worlds (the outside call does at its end).
#include "checks/learndiff/learndiff_calc.h"

#include "checks/color/color_filters.h"
#include "checks/learndiff/learndiff_labelling.h"
#include "checks/learndiff/learndiff_matching.h"
#include "checks/learndiff/learndiff_update.h"
#include "imaging/filters/edges.h"
#include "imaging/filters/grade.h"
#include "imaging/iutil/iutil_buffer.h"
#include "imaging/iutil/rect_matching.h"
#include "imaging/pixels/float_worlds.h"
#include "imaging/pixels/pixels.h"
#include "imaging/sharedmem/sharemem.h"
#include "imaging/tasks/world_copies.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"

namespace q7n::learndiff {

namespace {

constexpr short kWorkMargin = 16;     // border around the first image while its envelopes are made
// The three filter values belong together: EdgeWithLight finds the edges, MoreDark scales them
// down, and GaussianBlur spreads what is left, in that order.
constexpr long kEdgeLightColor = 1;   // per-channel edges
constexpr long kEnvelopePercent = 25; // envelopes start at a quarter of the edge strength
constexpr float kEnvelopeBlur = 2.0f;

struct HalfSizeImage {
    GWorldPtr world = nullptr;
    ~HalfSizeImage() {
        if (world) DisposeGWorld(world);
    }
};

Rect calcBoundsOf(GWorldPtr world) {
    Rect r{};
    GetPortBounds(world, &r);
    return r;
}

short calcDepthOf(GWorldPtr world) {
    return GetPixDepth(GetGWorldPixMap(world));
}

} // namespace

// ReduceImage is given a 32-bit world in both branches, so a 16-bit image first goes through a
// widened copy that is thrown away after the reduction. For another depth half stays null and so
// does the result.
GWorldPtr MakeHalfSizeImage(GWorldPtr image) {
    const Rect bounds = calcBoundsOf(image);
    GWorldPtr half = nullptr;
    if (calcDepthOf(image) == 16) {
        GWorldPtr wide = nullptr;
        if (NewGWorld(&wide, 32, &bounds, nullptr, nullptr, 0) != noErr || !wide) return nullptr;
        CopyGWorld16To32(image, wide);
        half = ReduceImage(wide);
        DisposeGWorld(wide);
    } else if (calcDepthOf(image) == 32) {
        half = ReduceImage(image);
    }
    if (!half) return nullptr;
    Rect r = calcBoundsOf(half);
    // The origin is carried over unhalved: an image starting at top 100, left 40 gives a half-size
    // world that starts at 100, 40 too. doCalc stores this origin in boundsOrigin, and
    // DrawLabelRect relies on it when it doubles label coordinates first and adds the origin
    // afterwards.
    OffsetRect(&r, bounds.left, bounds.top);
    SetPortBounds(half, &r);
    return half;
}

void MakeInternalImageFromGWorld(GWorldPtr source, GWorldPtr destination, bool floatMode) {
    if (!source || !destination) return;
    if (floatMode) {
        if (calcDepthOf(source) != 16) {
            Write2LogPrintf("MakeInternalImageFromGWorld");
            return;
        }
        CopyGWorld16toFloat(source, destination);
    } else if (calcDepthOf(source) == 16) {
        CopyGWorld16To32(source, destination);
    } else {
        CopyGWorld(source, destination);
    }
}

void MakeLearnedImage(GWorldPtr learned, GWorldPtr difference, GWorldPtr difference2) {
    if (!learned) return;
    const Rect b = calcBoundsOf(learned);
    Rect work = b;
    // The work world is 16 pixels larger on each side: an image 100 wide and 80 high gets 132 by
    // 112, with the picture at columns 16 to 116 and rows 16 to 96. The filters run over all of it
    // and the copies back take the inner part alone, so the rim the filters meet lies outside the
    // envelopes.
    work.bottom += 2 * kWorkMargin;
    work.right += 2 * kWorkMargin;
    GWorldPtr w = nullptr;
    if (NewGWorld(&w, 16, &work, nullptr, nullptr, 0) != noErr || !w) return;
    Rect inner = b;
    OffsetRect(&inner, kWorkMargin, kWorkMargin);
    CopyGWorldWithRect(learned, &b, w, &inner);
    EdgeWithLight(w, work, kEdgeLightColor);
    MoreDark(w, work, kEnvelopePercent);
    GaussianBlur(w, work, kEnvelopeBlur);
    if (difference) CopyGWorldWithRect(w, &inner, difference, &b);
    if (difference2) CopyGWorldWithRect(w, &inner, difference2, &b);
    DisposeGWorld(w);
}

namespace {

void takeBackStep(ULearnDiff& node) {
    node.restored = 1;
    --node.learnCount;
    node.RestoreBackupImages();
}

// The current set's worlds held for one call: the matching and the update read them in place.
class HeldSet {
public:
    explicit HeldSet(ULearnDiff& node) : node_(node) { node_.ShareMemLockImages(); }
    ~HeldSet() { node_.ShareMemUnlockImages(); }
    // A copy would unlock the same images a second time when it is destroyed.
    HeldSet(const HeldSet&) = delete;
    HeldSet& operator=(const HeldSet&) = delete;

private:
    ULearnDiff& node_;
};

bool hasLearned(const ULearnDiff& node) {
    return node.IsPlanar() ? node.current.v.learned.type != 0 : node.current.learned != nullptr;
}

bool sameImageSize(Rect a, Rect b) {
    return a.bottom - a.top == b.bottom - b.top && a.right - a.left == b.right - b.left;
}

// A 32-bit or 16-bit world into a world of the set, the set's world held while it is written.
void copyInto(ULearnDiff& node, GWorldPtr image, GWorldPtr destination) {
    ShareMem_Lock(destination);
    MakeInternalImageFromGWorld(image, destination, node.IsFloat());
    ShareMem_Unlock(destination);
}

// The image into a planar image of the set (made when missing).
OSErr copyIntoPlanar(ULearnDiff& node, GWorldPtr image, Iutil_BufferRec* destination) {
    return Iutil_GWorldTovImageCreate(image, destination, node.IsFloat() ? Iutil_PlanerF : Iutil_Planer8);
}

void align(ULearnDiff& node, SInt16 matchingType, Rect r, Point* base, Point* offset) {
    *base = Point{0, 0};
    *offset = Point{0, 0};
    // No alignment and any value outside the known types leave both offsets at zero. The guard
    // also keeps such a value from reaching the node's rectangles, which the lines below take for
    // whatever is not kMatchingWholeImage.
    if (matchingType >= kMatchingNone || matchingType < 0) return;
    Rect* rects = matchingType == kMatchingWholeImage ? &r : node.matchingRects;
    const UInt16 count = matchingType == kMatchingWholeImage ? 1 : node.matchingRectCount;
    if (node.IsPlanar()) {
        Iutil_AutoRectsMatching(&node.current.v.learned, &node.current.v.target, rects, count,
                                node.matchingWidth, base, offset, 1, node.IsHalfSize() ? 0 : 1);
    } else {
        AutoRectsMatching(node.current.learned, node.current.target, rects, count, node.matchingWidth, base,
                          offset);
    }
}

// Step 8: the first image builds the set and is not counted.
OSErr takeFirstImage(ULearnDiff& node, GWorldPtr image, Rect r) {
    node.learnedRect = r;
    if (node.IsPlanar()) {
        if (OSErr err = vImage_CreateLearnImagesBuff(node, r)) return err;
        copyIntoPlanar(node, image, &node.current.v.learned);
    } else {
        if (OSErr err = CreateLearnImagesBuff(node, r)) return err;
        copyInto(node, image, node.current.learned);
        // MakeLearnedImage works on 32-bit worlds, so a float set skips it. copyInto has already
        // let go of the learned world, hence the lock around the call.
        if (!node.IsFloat()) {
            node.ShareMemLockImages();
            MakeLearnedImage(node.current.learned, node.current.difference, node.current.difference2);
            node.ShareMemUnlockImages();
        }
    }
    if (node.matchingRectCount == 0) {
        node.matchingRects[0] = r;
        node.matchingRectCount = 1;
    }
    node.labelCount = 0;
    return noErr;
}

} // namespace

OSErr CreateLearnImagesBuff(ULearnDiff& node, Rect r) {
    LearnDiffGImagesRec& set = node.current;
    const bool lower = LearnRulesNeedLowerEnvelope(node.learnMode);
    const bool counters = LearnRulesNeedCounters(node.learnMode);
    auto make = [&](GWorldPtr* w, bool wanted) {
        // An existing world is left alone, so the call can complete a set that already holds
        // learned data, for instance when learnMode has come to need a lower envelope.
        if (*w || !wanted) return;
        GWorldPtr made = nullptr;
        const OSErr err = node.IsFloat() ? NewFloatGWorld(&made, &r) : ShareMem_NewGWorld(&made, 32, &r);
        if (err == noErr)
            *w = made;
        else if (made)
            ShareMem_DisposeGWorld(made);
    };
    make(&set.learned, true);
    make(&set.target, true);
    make(&set.difference, true);
    make(&set.difference2, lower);
    // The reset value is written just when the counter is created; filling an existing one would
    // wipe its counts.
    if (counters && !set.counter) {
        Rect cr = r;
        // In float mode the counter is twice as wide: an image 100 pixels wide gets a counter of
        // 200.
        if (node.IsFloat()) cr.right = SInt16(cr.left + 2 * (cr.right - cr.left));
        GWorldPtr made = nullptr;
        if (ShareMem_NewGWorld(&made, 16, &cr) == noErr && made) {
            ShareMem_Lock(made);
            const short v = node.counterResetValue;
            FillGWorldValue16(made, v, v, v);
            ShareMem_Unlock(made);
            set.counter = made;
        } else if (made) {
            ShareMem_DisposeGWorld(made);
        }
    }
    if (set.learned && set.target && set.difference && (set.difference2 || !lower) &&
        (set.counter || !counters))
        return noErr;
    // All or nothing: one missing world empties the whole set, including worlds that existed
    // before the call, so no caller meets a set with a learned image but without the rest.
    for (GWorldPtr* w : {&set.learned, &set.target, &set.difference, &set.difference2, &set.counter}) {
        ShareMem_DisposeGWorld(*w);
        *w = nullptr;
    }
    return memFullErr;
}

OSErr vImage_CreateLearnImagesBuff(ULearnDiff& node, Rect r) {
    if (!node.IsPlanar()) return paramErr;
    LearnDiffvImagesRec& set = node.current.v;
    const bool lower = LearnRulesNeedLowerEnvelope(node.learnMode);
    const bool counters = LearnRulesNeedCounters(node.learnMode);
    const Iutil_type type = node.IsFloat() ? Iutil_PlanerF : Iutil_Planer8;
    auto make = [&](Iutil_BufferRec* rec, bool wanted, Iutil_type t) {
        if (rec->type != 0 || !wanted) return;
        if (Iutil_CreateImageFromRect(rec, &r, t) != noErr) Iutil_DisposeImage(rec);
    };
    make(&set.learned, true, type);
    make(&set.target, true, type);
    make(&set.difference, true, type);
    make(&set.difference2, lower, type);
    if (counters && set.counter.type == 0) {
        make(&set.counter, true, Iutil_Planer8);
        if (set.counter.type != 0) Iutil_Fill(&set.counter, node.counterResetValue);
    }
    if (set.learned.type && set.target.type && set.difference.type && (set.difference2.type || !lower) &&
        (set.counter.type || !counters))
        return noErr;
    node.DisposevImages(&set);
    return memFullErr;
}

// One attempt runs in a fixed order: undo an open step, copy the image into the target, align,
// back up and count, learn, label. If too many labels come out, the function calls itself with
// another matching type, and the nested call's result and node state replace this attempt's.
UInt8 doCalc(ULearnDiff& node, GWorldPtr image, UInt8 useFixedWeight, float fixedWeight, SInt16 matchingType,
             UInt8 isRetry) {
    node.calcError = noErr;
    const std::uint64_t start = q7n::time::microseconds();
    HalfSizeImage half;
    if (!isRetry) {
        node.bestMatchingType = UInt16(matchingType);
        node.bestLabelCount = kNoBestLabelCount;
        if (node.IsHalfSize()) {
            half.world = MakeHalfSizeImage(image);
            if (!half.world) {
                node.calcError = memFullErr;
                return 0;
            }
            // Retries receive this pointer and skip the halving; halving it again would give a
            // size that no longer equals learnedRect.
            image = half.world;
        }
    }

    // Every image of the set has the learned size; the copies and the update would walk past them
    // with another. A refused image leaves the node as it was, its last step included.
    Rect r{};
    GetPortBounds(image, &r);
    if (hasLearned(node) && !sameImageSize(r, node.learnedRect)) {
        node.calcError = paramErr;
        return 0;
    }

    // A protected learned image takes every detection step back at the next call; so does an
    // unaccepted one. restored keeps a step from being taken back twice.
    if (node.learnCount >= node.learnStartCount && node.addLearnCount == 0 && node.IsImageProtected() &&
        !node.restored && node.learnCount != 0)
        takeBackStep(node);
    // This also undoes the previous attempt when a retry arrives here, because that attempt left
    // accepted and restored at 0. Both flags are cleared afterwards, since the step about to be
    // learned is neither accepted nor taken back yet.
    if (!node.accepted && !node.restored && node.learnCount != 0) takeBackStep(node);
    node.accepted = 0;
    node.restored = 0;

    SInt16& originTop = node.boundsOrigin[0];
    SInt16& originLeft = node.boundsOrigin[1];
    // Needs r at its original position, so it comes before r is moved to 0, 0. The matching
    // rectangles are shifted by the change of origin: top going from 10 to 15 adds 5 to their tops
    // and bottoms.
    if (r.top != originTop || r.left != originLeft) {
        for (UInt16 i = 0; i < node.matchingRectCount; ++i)
            OffsetRect(&node.matchingRects[i], SInt16(r.left - originLeft), SInt16(r.top - originTop));
        originTop = r.top;
        originLeft = r.left;
    }
    // From here on r carries the size alone: 100, 40, 300, 240 becomes 0, 0, 200, 200. The set's
    // images, learnedRect and so the label records count from the image's own top-left.
    OffsetRect(&r, SInt16(-r.left), SInt16(-r.top));

    UInt8 result = 0;
    if (!hasLearned(node)) {
        if (OSErr err = takeFirstImage(node, image, r)) {
            node.calcError = err;
            return 0;
        }
    } else {
        if (OSErr err =
                node.IsPlanar() ? vImage_CreateLearnImagesBuff(node, r) : CreateLearnImagesBuff(node, r)) {
            node.calcError = err;
            return 0;
        }
        // Made after the set is complete, so worlds added just above are held too, and alive to
        // the end of this block, so a nested retry runs inside it.
        HeldSet held(node);
        if (node.IsPlanar())
            copyIntoPlanar(node, image, &node.current.v.target);
        else
            copyInto(node, image, node.current.target);

        const std::uint64_t matchStart = q7n::time::microseconds();
        Point base{}, offset{};
        // The shift is searched before the learning step; learning first would mix the target into
        // the image it is compared with.
        align(node, matchingType, r, &base, &offset);
        node.matchingType = matchingType;
        node.matchingTime = UInt32(q7n::time::microseconds() - matchStart);

        // The backup is taken before the count moves, so a failed one leaves the count as it was.
        const float weightBeforeStep = node.learnWeight;
        if (OSErr err = node.CountLearnStep()) {
            node.calcError = err;
            return 0;
        }
        // A pending extra step uses up one count and learns with weight 1.0, whatever weight the
        // caller passed.
        if (node.addLearnCount != 0) {
            --node.addLearnCount;
            useFixedWeight = 1;
            fixedWeight = 1.0F;
        }
        node.appliedLearnWeight = useFixedWeight == 1 ? fixedWeight : node.learnWeight;
        node.matchingOffset = offset;
        node.matchingBaseOffset = base;
        if (node.IsPlanar())
            doCalc_LearnDiffvImage(node);
        else
            doCalc_LearnDiffGWorld(node);
        // While the node is still learning nothing is labelled and the result stays 0, which also
        // makes labelCount 0 and rules out a retry.
        if (!node.NowLearning())
            result = (node.IsPlanar() ? doCalc_LabelingvImage(&node) : doCalc_LabelingGWorld(&node)) ? 1 : 0;

        node.labelCount = result ? CountLabel(node.labelInfo) : 0;
        result = node.labelCount != 0 ? 1 : 0;

        // Suppose type 0 leaves 30 labels, type 1 leaves 12 and type 2 leaves 15. Type 1 is
        // remembered as best and, as no type is left, the image is done once more with it;
        // finalRetry ends the chain there, because its 12 labels would start another round. An
        // attempt below kRetryLabelCount ends the chain at once. On equal counts the later type
        // wins.
        const bool finalRetry = isRetry && node.bestMatchingType == UInt16(matchingType);
        if (node.labelCount >= kRetryLabelCount && !finalRetry) {
            if (!isRetry || node.bestLabelCount >= node.labelCount) {
                node.bestMatchingType = UInt16(matchingType);
                node.bestLabelCount = node.labelCount;
            }
            // A retry takes this step back and counts the image again: the weight decays once per
            // image, not once per attempt.
            const bool typesLeft = matchingType + 1 != kMatchingNone + 1;
            // When kMatchingNone itself is the best, its step is the one already in place, so no
            // further run is needed.
            if (typesLeft || node.bestMatchingType != kMatchingNone) {
                node.learnWeight = weightBeforeStep;
                const SInt16 next = typesLeft ? SInt16(matchingType + 1) : SInt16(node.bestMatchingType);
                result = doCalc(node, image, useFixedWeight, fixedWeight, next, 1);
            }
        }
    }

    // Written after the nested calls have returned, so the outside call's value covers its retries
    // as well.
    node.doCalcTime = UInt32(q7n::time::microseconds() - start);
    return result;
}

void doCalc_Accept(ULearnDiff& node, UInt8 accept) {
    if (accept == 1) {
        node.accepted = 1;
        return;
    }
    if (!node.restored && node.learnCount != 0) takeBackStep(node);
}

} // namespace q7n::learndiff
