// The stored-picture review of the LED check window without its widgets: which list the picture
// slider walks, where it stands, the evaluation of one stored picture against the side's
// reference (terminals, lack, crack, horizontal bubbles and dust, with the findings painted in),
// and the only-NG analysis that narrows the slider to the pictures judged NG. The window shows
// what these answer; nothing here touches a widget. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "checks/led/led_dust.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"
#include "platform/toolbox/vimage_buffer.h"

namespace q7n::led {

using ReviewList = std::vector<OBJ**>;

// An evaluation count above this judges a picture NG (3 is still good).
inline constexpr int32_t kReviewNGAbove = 3;
// The only-NG analysis shows its progress window only for more pictures than this.
inline constexpr std::size_t kReviewProgressAbove = 100;
// ... and lets the event loop turn at every this many entries.
inline constexpr std::size_t kReviewProgressEvery = 16;

// The list the slider walks: the NG list when it holds anything, else every stored picture.
const ReviewList& currentReviewList(const ReviewList& pathList, const ReviewList& detectList);

// The entry a slider value stands for: the nearest integer.
int reviewIndex(double sliderValue);

// The slider over a list: maximum count - 1 (-1 for none), one tick mark per entry.
struct ReviewSliderRange {
    int maximum;
    int tickMarks;
};
ReviewSliderRange reviewSliderRange(std::size_t count);

// The object's position in the list; -1 when it is not there (the slider then stays).
int reviewPosition(const ReviewList& list, OBJ** target);

inline bool differenceIsNG(int32_t count) {
    return count > kReviewNGAbove;
}

// The side's reference that stored pictures are judged against, as buffers someone else owns
// (the window keeps its own).
struct ReviewBuffers {
    vImage_Buffer average, edgeMask, ledArea, ledBase;
    Rect ledRect;
    bool complete() const { return average.data && edgeMask.data && ledArea.data && ledBase.data; }
};

// The same reference, owned: rebuilt at every opening
// of the window and freed with it.
struct ReviewReference {
    OwnedVimageBuffer average, edgeMask, ledArea, ledBase;
    Rect ledRect{0, 0, 0, 0};
    // Frees everything and builds the reference from the stored pictures of the current side;
    // list receives every object with a stored picture. Answers the number averaged; the LED area
    // and the bubble threshold (while the batch has not set it) are made only when it is not 0.
    int32_t build(ReviewList* list);
    ReviewBuffers view() const { return ReviewBuffers{average.b, edgeMask.b, ledArea.b, ledBase.b, ledRect}; }
};

// The evaluation settings of the window.
struct ReviewSettings {
    int32_t viewItem = 1;          // 1 or 2: the dust evaluation's view
    int32_t detectLevel = 32;      // 16..64
    int32_t exDotsLevel = 4;       // below this count the red marks are shown blue
    DustFindParam dust{};          // the window's working copy
    bool terminalTabShown = false; // the result table is the selected tab
};

// Judges the stored picture of obj against the reference and leaves the painted picture in shown
// (a new buffer the caller frees; untouched when nothing could be evaluated). terminalResult, when
// set and the result table is shown, is called with the item whose results the terminal copies
// hold (0 first terminal, 1 second terminal, 7 liquid). Answers the evaluation's count, 0 when the
// picture does not decode or the reference is incomplete.
int32_t detect_difference(OBJ** obj, const ReviewBuffers& reference, ReviewSettings& settings,
                          vImage_Buffer* shown, const std::function<void(int item)>& terminalResult = {});

// The only-NG analysis: evaluates every entry of pathList (evaluate answers the count of entry i),
// marks each entry judged NG (NG flag, inspected byte 1) and answers them in list order. Over
// kReviewProgressAbove entries the progress window "analyze images" follows the work.
ReviewList onlyNGAnalysis(const ReviewList& pathList,
                          const std::function<int32_t(std::size_t index)>& evaluate);

} // namespace q7n::led
