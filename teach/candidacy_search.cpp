// The candidate search's thread. (The target blocks of a new object and the placing of the chosen
// stamp are in candidacy_targets.cpp: this file needs nothing above the matching layer, so that the
// search's thread can be checked on its own.)
//
// Threading: the search thread reads the stamp list and the stamps' records and writes the stamps'
// cached blocks while the main thread runs the candidates window; nothing edits the program then.
// The thread touches nothing of this object but isInterrupt (an atomic: the main thread writes it
// while the thread reads it between stamps). Its list reaches the main thread only through one
// piece of work posted to the main run loop; that work and stopCandidaryThread are the only
// places that join the thread. A search's shared state tells the posted work whether the search
// was stopped meanwhile, so that a list of a stopped search is never shown, whenever the work
// runs: the interrupt flag alone could not tell, as the thread clears it as its last step.
#include "teach/candidacy_search.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "camera/doal_worlds.h"
#include "checks/matching/template_diff.h"
#include "imaging/formats/argb_images.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_store.h"
#include "platform/qd/pictures.h"
#include "platform/system/run_loop.h"
#include "platform/toolbox/events.h"
#include "platform/toolbox/pictures.h"
#include "teach/candidacy_scores.h"
#include "teach/pic_analysis.h"
#include "teach/stamp_array.h"

namespace q7n::teach {

namespace {

constexpr double kStopSliceSeconds = 0.01;

// Scores one stamp against every target: the lowest score, a later target winning only when
// strictly lower, with its angle and target index (10000, 0, 0 when none).
void rank(StampEntry& entry, const std::vector<PreparedTarget>& targets, SInt16 width, SInt16 height,
          CandidacyLevels& levels) {
    std::optional<PreparedBlock> candidate;
    SInt16 cw = 0, ch = 0;
    if (const std::optional<PicAnalysisBytes> bytes = stampPicParam(entry.obj)) {
        candidate = prepareBlock(*bytes);
        cw = candidate->width;
        ch = candidate->height;
    }
    levels = CandidacyLevels{};
    float best = kNoCandidate;
    SInt32 angle = 0, light = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        SInt32 a = 0;
        const float score =
            getCandidacy(&targets[i], candidate ? &*candidate : nullptr, width, height, cw, ch, &a, &levels);
        if (score < best) {
            best = score;
            angle = a;
            light = SInt32(i);
        }
    }
    entry.match = best;
    entry.angle = angle;
    entry.light = light;
}

} // namespace

CandidacySearch::~CandidacySearch() {
    stopCandidaryThread();
}

void CandidacySearch::getCandidacy(std::vector<PicAnalysisBlock> targets, SInt16 width, SInt16 height) {
    stopCandidaryThread();
    isInterrupt.store(false);
    state_ = std::make_shared<SearchState>();
    candidacyThread_ =
        std::thread(&CandidacySearch::candidaryThread, this, state_, std::move(targets), width, height);
}

void CandidacySearch::candidaryThread(std::shared_ptr<SearchState> state,
                                      std::vector<PicAnalysisBlock> targets, SInt16 width, SInt16 height) {
    std::vector<StampEntry> stampArray = makeStampArrayForThread(isInterrupt);

    std::vector<PreparedTarget> prepared;
    prepared.reserve(targets.size());
    for (const PicAnalysisBlock& t : targets) prepared.push_back(prepareTarget(PicAnalysisBytes(t.bytes)));
    CandidacyLevels levels;
    for (StampEntry& entry : stampArray) {
        if (isInterrupt.load()) break;
        rank(entry, prepared, width, height, levels);
    }
    std::stable_sort(stampArray.begin(), stampArray.end(),
                     [](const StampEntry& a, const StampEntry& b) { return a.match < b.match; });

    // The stamps by number, the first in list order winning, as the stamp lookup finds them.
    std::unordered_map<SInt32, OBJ**> byNumber;
    for (OBJ** s = getHeadObjSide(kSideStamp); s; s = q7n::obj::next(s)) byNumber.emplace((**s).stampNo, s);
    auto list = std::make_shared<std::vector<StampCandidate>>();
    for (const StampEntry& entry : stampArray) {
        if (isInterrupt.load()) break;
        if (entry.match >= kNoCandidate || entry.z == 0) continue;
        const auto found = byNumber.find(entry.z);
        if (found == byNumber.end()) continue;
        OBJ** stamp = found->second;
        PicHandle picture = objFirstPicture(stamp);
        if (!picture) continue;
        StampCandidate c;
        c.stampName = entry.stampName;
        c.z = entry.z;
        c.match = entry.match;
        c.angle = entry.angle;
        c.image = Pic2NSImage_Angle(picture, float(entry.angle));
        c.isPack = (**stamp).kind == kKindPACK;
        c.obj = stamp;
        c.light = entry.light;
        list->push_back(std::move(c));
    }

    runloop::RunLoop::main().post([this, state, list, levels] {
        if (state->stopped) return; // this object may be gone by now
        candidaryFinished(state, std::move(*list), levels.histogram_match_level, levels.square_match_level);
    });
    isInterrupt.store(false);
    state->ended.store(true);
}

void CandidacySearch::candidaryFinished(const std::shared_ptr<SearchState>& state,
                                        std::vector<StampCandidate>&& list, float histogramLevel,
                                        float squareLevel) {
    if (state != state_) return;
    if (candidacyThread_.joinable()) candidacyThread_.join();
    state_.reset();
    histogram_match_level = histogramLevel;
    square_match_level = squareLevel;
    if (isInterrupt.load()) return;
    if (finished) finished(std::move(list));
}

short CandidacySearch::stopCandidaryThread() {
    if (!candidacyThread_.joinable()) return 1;
    const std::shared_ptr<SearchState> state = state_;
    state->stopped = true;
    isInterrupt.store(true);
    // The main run loop keeps turning while the thread finishes its stamp; what it runs may stop
    // the search itself, so the thread is joined only when nobody did meanwhile.
    while (!state->ended.load()) CFRunLoopRunInMode(kCFRunLoopDefaultMode, kStopSliceSeconds, true);
    if (state_ == state) {
        if (candidacyThread_.joinable()) candidacyThread_.join();
        state_.reset();
        isInterrupt.store(false);
    }
    return 0;
}

bool CandidacySearch::running() const {
    return candidacyThread_.joinable();
}

CandidacySearch& candidacySearch() {
    static CandidacySearch search;
    return search;
}

} // namespace q7n::teach
