// The candidate search's list of stamps, with their picture-analysis blocks made where missing.
#include "teach/stamp_array.h"

#include <memory>

#include "model/objects/obj_lists.h"
#include "model/stamps/stamp_store.h"
#include "platform/cocoa/progress_window.h"
#include "platform/system/clock.h"
#include "platform/toolbox/event_wrappers.h"
#include "teach/pic_analysis.h"

namespace q7n::teach {

namespace {

constexpr SInt16 kLastPictureKind = 32;
constexpr long kProgressAbove = 100;     // blocks to make before the time is judged
constexpr int kTimedEntries = 10;        // entries whose times are averaged
constexpr double kProgressSeconds = 3.0; // a promise longer than this shows the window
constexpr long kProgressEvery = 8;
constexpr const char* kProgressTitle = "Analyze a stamp picture";

// Stamps of kind 32 or less lose an invalid block; the count of those left without one.
long dropInvalidBlocks() {
    long missing = 0;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s)) {
        if ((**s).kind > kLastPictureKind) continue;
        dropInvalidStampPicParam(s);
        if (!stampPicParam(s)) ++missing;
    }
    return missing;
}

// The stamp's block, made and cached when it had none; false when it still has none.
bool ensureBlock(OBJ** stamp) {
    if (stampPicParam(stamp)) return true;
    const std::optional<PicAnalysisBlock> block = makeObjPicParamFromObj(stamp);
    return block && setStampPicParam(stamp, *block);
}

StampEntry entryOf(OBJ** stamp) {
    char name[kStampNameBufferSize];
    getStampNameText(stamp, name);
    StampEntry e;
    e.stampName = name;
    e.z = (**stamp).stampNo;
    e.obj = stamp;
    return e;
}

} // namespace

bool isCandidateKind(SInt16 kind) {
    return (kind >= 0 && kind <= 5) || kind == kKindPACK || kind == kKindHISTs || kind == kKindDONUT ||
           kind == kKindCHIP;
}

std::vector<StampEntry> makeStampArrayForThread(const std::atomic<bool>& isInterrupt) {
    dropInvalidBlocks();
    std::vector<StampEntry> entries;
    for (OBJ** s = getHeadObjSide(kSideStamp); s && !isInterrupt.load(); s = q7n::obj::next(s)) {
        if (!isCandidateKind((**s).kind)) continue;
        if (ensureBlock(s)) entries.push_back(entryOf(s));
    }
    return entries;
}

std::vector<StampEntry> makeStampArray() {
    const long missing = dropInvalidBlocks();
    const std::uint64_t start = time::microseconds();
    double elapsedSum = 0;
    std::unique_ptr<MyProgressWindow> progress;
    std::vector<StampEntry> entries;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s)) {
        if (!isCandidateKind((**s).kind)) continue;
        ensureBlock(s);
        entries.push_back(entryOf(s));
        const long count = long(entries.size());
        if (missing > kProgressAbove && count <= kTimedEntries) {
            elapsedSum += double(time::microseconds() - start) / 1e6;
            if (count == kTimedEntries && double(missing) * (elapsedSum / kTimedEntries) > kProgressSeconds) {
                progress = std::make_unique<MyProgressWindow>();
                progress->setTitle(kProgressTitle);
                progress->indicator().maximum = double(missing);
                progress->noteChanged();
            }
        }
        if (progress && count % kProgressEvery == 0) {
            progress->indicator().value = double(count);
            progress->noteChanged();
            my_RunCurrentEventLoop(0.000001);
        }
    }
    return entries;
}

} // namespace q7n::teach
