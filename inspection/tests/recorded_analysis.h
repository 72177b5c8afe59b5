// A display of the analysis that keeps what the checks showed in it, registered while it lives.
// A test sets the answers it wants (breakOff) and reads what was shown.
#pragma once

#include <vector>

#include "inspection/analysis_display.h"

namespace q7n::inspection::test {

struct RecordedAnalysis final : AnalysisDisplay {
    struct Trial {
        GWorldPtr capture;
        GWorldPtr picture;
        Rect rect;
        DiffCell* cells;
        long passMark;
        unsigned long ticks;
    };
    struct Frame {
        Rect rect;
        short angle;
        unsigned long ticks;
    };

    RecordedAnalysis() { showAnalysisIn(this); }
    ~RecordedAnalysis() override { stopShowingAnalysisIn(this); }
    RecordedAnalysis(const RecordedAnalysis&) = delete;
    RecordedAnalysis& operator=(const RecordedAnalysis&) = delete;

    void placeOverlay() override { ++overlaysPlaced; }
    void showFoundFrame(Rect found, short angle, unsigned long ticks) override {
        foundFrames.push_back({found, angle, ticks});
    }
    void showSearchPlace(Rect place, unsigned long ticks) override {
        searchPlaces.push_back({place, 0, ticks});
    }
    bool showTrial(OBJ**, GWorldPtr capture, GWorldPtr picture, Rect rect, DiffCell* cells, long passMark,
                   unsigned long ticks) override {
        trials.push_back({capture, picture, rect, cells, passMark, ticks});
        return breakOff || int(trials.size()) - 1 == breakAtTrial;
    }
    void showTrialCursor(short cursorId) override { cursors.push_back(cursorId); }
    void drawDebugCells(OBJ**, Rect best, DiffCell*) override { debugCells.push_back(best); }

    // The operator breaks the check off at every trial shown, or at the one of this index (from 0).
    bool breakOff = false;
    int breakAtTrial = -1;
    int overlaysPlaced = 0;
    std::vector<Frame> foundFrames;
    std::vector<Frame> searchPlaces;
    std::vector<Trial> trials;
    std::vector<short> cursors;
    std::vector<Rect> debugCells;
};

} // namespace q7n::inspection::test
