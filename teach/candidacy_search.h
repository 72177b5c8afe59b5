// The stamp candidates of a new object: every picture reduced to a small fixed description (the
// picture-analysis block), the comparison of two blocks, and the search that ranks the program's
// stamps on a thread of its own while the candidates window is shown. The block's layout is a
// file format: the template store and the stamp database keep it as is.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/cocoa/bitmap_image.h"

namespace q7n::teach {

inline constexpr long kPicAnalysisBytes = 4104;

// The 4,104 bytes, little-endian: the 31 x 31 thumbnail of (255, R, G, B) pixels, 64 float bins
// that sum to 1, and the object's width and height in zoomed pixels at 4100 and 4102.
struct PicAnalysisBlock {
    std::array<std::uint8_t, kPicAnalysisBytes> bytes{};
};

// One candidate of the candidates window's stamp list.
struct StampCandidate {
    std::string stampName;
    SInt32 z = 0;        // the stamp number
    float match = 10000; // smaller is better
    SInt32 angle = 0;    // degrees: 0, 90, 180 or 270
    NSImagePtr image;    // the stamp's first picture turned by the angle
    bool isPack = false;
    OBJ** obj = nullptr;
    SInt32 light = 0; // index of the target picture that gave the best score
};

// The search of one opening of the candidates window. The main thread starts it and may stop it;
// the thread hands its list back through the main run loop.
class CandidacySearch {
public:
    ~CandidacySearch();

    // Starts the thread with the target blocks (one per lighting picture) and the target size.
    void getCandidacy(std::vector<PicAnalysisBlock> targets, SInt16 width, SInt16 height);
    // 1 when no search runs; otherwise stops it, running the main run loop until the thread has
    // ended, and returns 0.
    short stopCandidaryThread();
    bool running() const;

    // Called on the main thread with the ranked list when a search ends and was not stopped;
    // the candidates window shows the list there.
    std::function<void(std::vector<StampCandidate>&&)> finished;

    // The debug levels of the last stamp ranked, set on the main thread when the list arrives.
    float histogram_match_level = 1;
    float square_match_level = 0;
    // The stop request: set by the main thread, read by the search between stamps, cleared by the
    // search as its last step, and by the stop once the thread has ended (a stop that came just
    // after that last step would otherwise leave it set for the next search).
    std::atomic<bool> isInterrupt{false};

private:
    // What one search shares with the work it hands to the main run loop: that work may run after
    // the search was stopped, or after this object is gone, and then must touch nothing.
    struct SearchState {
        std::atomic<bool> ended{false}; // the thread's last step is done
        bool stopped = false;           // main thread only
    };
    void candidaryThread(std::shared_ptr<SearchState> state, std::vector<PicAnalysisBlock> targets,
                         SInt16 width, SInt16 height);
    void candidaryFinished(const std::shared_ptr<SearchState>& state, std::vector<StampCandidate>&& list,
                           float histogramLevel, float squareLevel);
    std::thread candidacyThread_;
    std::shared_ptr<SearchState> state_;
};

// The window's one search.
CandidacySearch& candidacySearch();

// The target blocks of an object: its own picture, or one per lighting kind with DOAL lighting.
std::vector<PicAnalysisBlock> makeObjPicParamFromObjWorld(OBJ** obj);

// Places the chosen stamp for the object being decided; 1 done, 0 nothing chosen or the stamp is
// gone.
short replaceObj_formStamp(OBJ** obj, const StampCandidate* chosen, bool ncMode);

} // namespace q7n::teach
