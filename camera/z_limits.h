// The operator's side of the Z-movable area: the movement-limit window's values and actions, the
// four-page assistant that teaches the area's corners by moving the stage there, clearing and
// reverting the area, the geometry of the area's drawing, the block height choice's texts and the
// selected object's turned outline in the main window.
//
// The area is stored in the preference record (left, right, front, rear edges and a height limit,
// 0.01 mm each; an edge of 0 means the stage's own limit) and turned into the machine's bounds by
// setZdeMovableLimit. Invariant: every store of the edges is followed by that recomputation, so
// the bounds the stage and Z moves are checked against never lag behind what the operator saw
// stored. The windows (camera/panels) show this model and do what each action answers; the model
// holds no timing of its own: it says whether the assistant's position timer runs. Main thread
// only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/qd/cg_types.h"

namespace q7n::camera {

// The dictionary keys of the five values.
inline constexpr const char* kZLimitLeftKey = "movable_limit_left";
inline constexpr const char* kZLimitRightKey = "movable_limit_right";
inline constexpr const char* kZLimitFrontKey = "fmovable_limit_front";
inline constexpr const char* kZLimitRearKey = "fmovable_limit_rear";
inline constexpr const char* kZLimitHeightKey = "fmovable_limit_height";

// The question asked before the area is cleared, and the block height choice's message.
inline constexpr const char* kZLimitClearQuestion = "Z axis movement limit will be cleared. OK?";
inline constexpr const char* kSelectMovePointZMessage =
    "Please select the height that you want to set for the block";

// The movement-limit values as the windows edit them, in millimetres (stored value / 100).
struct ZLimitDictionary {
    float movable_limit_left = 0;
    float movable_limit_right = 0;
    float fmovable_limit_front = 0;
    float fmovable_limit_rear = 0;
    float fmovable_limit_height = 0;

    // By dictionary key; an unknown key reads 0 and is not written.
    float value(std::string_view key) const;
    void setValue(std::string_view key, float mm);
};

// The values read from the preference record (stored / 100), and stored back (mm x 100, to the
// nearest 0.01 mm so that a value read and written unchanged keeps its stored number).
ZLimitDictionary readStoredZLimits();
void storeZLimits(const ZLimitDictionary& values);

// What the area's drawing is given: the stage travel and the area's edges, all in 0.01 mm.
struct ZLimitViewValues {
    long maxX = 0, maxY = 0;
    long top = 0, left = 0, bottom = 0, right = 0;
};

// The drawing worked out for a view of a size (points, y upwards from the view's bottom edge, as
// the view draws). The travel rectangle is centred in the view at 1/scale; the area (when all
// four edges are set) sits in it, mirrored left-right on through-hole machines; button1Y and
// button2Y are the area's top (rear) and bottom (front) lines; corner1 is the first taught corner
// (left, front) and corner2 the second (right, rear), where the corner images are drawn.
struct ZLimitViewGeometry {
    long scale = 1;
    CGRect travel{};
    bool hasArea = false;
    CGRect area{};
    long button1Y = 0, button2Y = 0;
    CGPoint corner1{}, corner2{};
};
// imageWidth is the width of the first corner image: a fifth of it is kept free on both sides.
ZLimitViewGeometry zMoveLimitViewGeometry(const ZLimitViewValues& v, double viewWidth, double viewHeight,
                                          double imageWidth, bool mirrored);
// The rear and front lines as floats (edge / scale above the travel rectangle's bottom).
struct ZLimitButtonYs {
    float button1Y = 0, button2Y = 0;
};
ZLimitButtonYs getButtonYs(const ZLimitViewValues& v, const ZLimitViewGeometry& g);

// What a window does after an action.
enum class ZLimitStep {
    Stay,     // nothing to show
    Redraw,   // the values changed: refresh the fields and the drawing
    Resize,   // the expand state changed
    Close,    // close the window (the assistant: the current page)
    NextPage, // the assistant shows page aPage
    Restart,  // close the page and start again at page 0
    AskClear, // show the clear question (preZLimitClear has been run)
};

class ZMoveLimits {
public:
    // The values the windows edit (the dictionary of MovementLimitController).
    ZLimitDictionary MovementLimitController;
    // The movement-limit window's size: 0 small (474 x 139), 1 and 2 expanded (474 x 358).
    long limitWindowExpandStatus = 1;
    // The assistant's page, and whether an assistant page is shown.
    long aPage = 0;
    bool assistantShown = false;
    // The values remembered when the assistant starts (mm).
    float movable_limit_left_org = 0;
    float movable_limit_right_org = 0;
    float fmovable_limit_front_org = 0;
    float fmovable_limit_rear_org = 0;
    float fmovable_limit_height_org = 0;

    // The movement-limit window opens in an expand state: the stored values in the dictionary,
    // the shared direction state from the preference record, the drawing refreshed.
    void openZAxisMoveLimitWin(long state);
    // The window's controls by tag: 0 OK (store, direction bit, recompute; close), 1 Cancel, 2
    // toggle the size, 3 the rear-right corner and 4 the front-left corner from the stage.
    ZLimitStep zMoveLimitAction(long tag);

    // Shows assistant page 0 to 3; page 0 remembers the stored values and edits them.
    void openZAxisLimitAssistantWin(long page);
    // The assistant's controls by tag on the page shown.
    ZLimitStep zMoveLimitAssistantAction(long tag);
    // The page's close box: the page closes and the position timer stops.
    void closeAssistant();
    // Whether the 0.5 s position timer runs (pages 1 and 2 while shown), and one of its ticks.
    bool positionTimerRuns() const;
    void getPosTimerTask();
    // The stage position into a corner: 1 left and front, 2 right and rear.
    void getRealPos4Zlimit(long corner);

    // The clear question: recomputes the area at once and answers the question's text; the
    // window runs zMoveLimitClear(1) when the operator answers OK.
    std::string preZLimitClear();
    // The four edges become 0; with store 1 they and the height limit are stored and the area
    // recomputed. Then the stored values are the remembered ones.
    void zMoveLimitClear(long store);
    // The remembered edges back into the dictionary; all five stored and the area recomputed.
    void rememberValue();

    // The drawing's values from the stage travel and the dictionary.
    void drawLimitView();
    const ZLimitViewValues& zLimitView() const { return view_; }

private:
    void storeAndRecompute();
    void normaliseCorners();
    void rememberStored();

    ZLimitViewValues view_;
};

// The one model the windows show.
ZMoveLimits& zMoveLimits();

// The block height choice's items: every height before the kNoMovePoint terminator as "%.2f" mm.
std::vector<std::string> selectMovePointZItems(const long* values);
// The answer: with OK the height of the chosen item, else kNoMovePoint (also without a list or an
// item out of range).
long selectMovePointZAnswer(const long* values, bool ok, int item);

// The selected object's rectangle stroked turned by 20 degrees about its centre into the main
// window's port; nothing without a selected object or a main window.
void dispZLimitMenu(long kind);
inline constexpr double kZLimitOutlineAngle = 0.34906584;

} // namespace q7n::camera
