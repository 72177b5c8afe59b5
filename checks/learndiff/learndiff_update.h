// One learning step of a learned-difference node: the learned mean image and its tolerance
// envelopes follow the newest image pixel by pixel and channel by channel, and the target image
// receives the difference value of every channel that left its envelope.
//
// Guarantees:
// - Only the overlap of the placed learned image (bounds moved by the base offset) and the placed
//   target (bounds moved by the matching offset) is touched; nothing happens when they miss.
// - Difference values saturate at 255 and every envelope stays inside 0..255 in the byte rules.
// - The two-sided rule gives the same bytes banded over the task pool, with any number of tasks,
//   as over the whole region on one thread: bands never overlap.
// - A rule that needs a world the set lacks (the lower envelope, the counters) leaves every image
//   as it was.
#pragma once

#include <cstdint>

#include "checks/learndiff/learndiff_node.h"
#include "imaging/iutil/iutil_buffer.h"
#include "platform/toolbox/quickdraw.h"

namespace q7n::learndiff {

// One update call of the world path (channels in the order red, green, blue).
struct MakeLearnDiffParamRec {
    GWorldPtr learned = nullptr;
    GWorldPtr target = nullptr;
    GWorldPtr difference = nullptr;
    GWorldPtr difference2 = nullptr;
    Point baseOffset{};
    Point matchingOffset{};
    UInt32 learnCount = 0;
    float limit[3] = {1.5f, 1.5f, 1.5f};
    UInt8 weight[3] = {127, 127, 127};
    float appliedLearnWeight = 1.0f;
    GWorldPtr counter = nullptr;
    UInt8 counterResetValue = 10;
    UInt8 counterShrinkPercent = 80;
};

using Iutil_SelectImage = UInt8;
enum : Iutil_SelectImage { Iutil_SelectR = 1, Iutil_SelectG = 2, Iutil_SelectB = 3 };
using MakeLearnPart = UInt8;
enum : MakeLearnPart { kMakeLearnUpperHalf = 2, kMakeLearnLowerHalf = 3 };

// One thread of the planar path: one plane, one half of the overlap's rows.
struct vImageMakeLearnDiffParamRec {
    UInt16 learnMode = 0;
    Iutil_SelectImage plane = Iutil_SelectR;
    Iutil_BufferRec* learned = nullptr;
    Iutil_BufferRec* target = nullptr;
    Iutil_BufferRec* difference = nullptr;
    Iutil_BufferRec* difference2 = nullptr;
    Iutil_BufferRec* counter = nullptr;
    Point baseOffset{};
    Point matchingOffset{};
    UInt32 learnCount = 0;
    float limit[3] = {1.5f, 1.5f, 1.5f};
    UInt8 weight[3] = {127, 127, 127};
    float appliedLearnWeight = 1.0f;
    UInt8 counterResetValue = 10;
    UInt8 counterShrinkPercent = 80;
    MakeLearnPart part = kMakeLearnUpperHalf;
};

enum class LearnDiffRule { TwoSided, Single, Counter, Float };

// The images the mode's learn rules read besides learned, target and difference: every rule but the
// single-envelope one reads the lower envelope, and the counter and float rules and both planar
// rules read the counters. The node makes them whatever the mode's own bits say: a rule that found
// one missing would leave the newest image itself in the target, to be judged as differences.
bool LearnRulesNeedLowerEnvelope(UInt16 learnMode);
bool LearnRulesNeedCounters(UInt16 learnMode);

// The rule of the world path for a node's mode and counts.
LearnDiffRule chooseLearnDiffRule(UInt16 learnMode, UInt32 learnCount, UInt16 learnStartCount,
                                  UInt16 addLearnCount);

// The overlap in learned and in target coordinates; false when the placed images miss. Bounds are
// the images' own (a float world's bounds already halved back to image width).
bool LearnDiffOverlap(Rect learnedBounds, Rect targetBounds, Point baseOffset, Point matchingOffset,
                      Rect* inLearned, Rect* inTarget);

// The rules over one band (learnedBand and targetBand of equal size, from LearnDiffOverlap).
void MakeLearnDiff_TwoSided(const MakeLearnDiffParamRec& p, Rect learnedBand, Rect targetBand);
void MakeLearnDiff_Single(const MakeLearnDiffParamRec& p, Rect learnedBand, Rect targetBand);
void MakeLearnDiff_Counter(const MakeLearnDiffParamRec& p, Rect learnedBand, Rect targetBand);
void MakeLearnDiff_Float(const MakeLearnDiffParamRec& p, Rect learnedBand, Rect targetBand);

// The rules over the whole overlap; the two-sided one banded on the task pool (on the calling
// thread without a pool). Worlds must be locked by the caller.
void MP_MakeLearnDiff(const MakeLearnDiffParamRec& p);
void MakeLearnDiffWithRule(LearnDiffRule rule, const MakeLearnDiffParamRec& p);

// One thread's work of the planar path, and the six threads of one step.
void vImage_MakeLearnDiff(const vImageMakeLearnDiffParamRec& p);
void vImage_MakeLearnDiffThreads(const vImageMakeLearnDiffParamRec& common);

// One learning step of the node's current set from its counts, weights and offsets (world path,
// planar path); learnTime is stored.
void doCalc_LearnDiffGWorld(ULearnDiff& node);
void doCalc_LearnDiffvImage(ULearnDiff& node);

// Gives the worker task pool the two-sided rule's band kernel (at start-up).
void registerPoolJobs();

} // namespace q7n::learndiff
