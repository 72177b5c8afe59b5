// The aging (run-in) test of the service tools: for hours the stage makes random moves over its
// whole travel with bursts of small moves between them, the up-down camera moves every few stage
// moves, the loader ejects and takes in a board every 201 moves and the door opens and closes every
// 51 moves. After each move the deviation between the commanded position and the linear encoder is
// measured and the largest kept; a report line goes into the log every 100 moves; the totals live
// in the 1,048-byte record "MQ7NAgingPrefer" across runs.
//
// The record in memory is in host order. In the file the first twelve 32-bit words are big-endian
// and the four words from offset 48 stay as the host holds them (little-endian): one converter,
// AgingPaneENDIAN_Convert, swaps exactly those twelve words and is its own inverse.
//
// The test object holds what the window shows (item texts, colours, dimmed items, default button);
// the window (machine/panels/aging_pane.h) only copies them onto its controls and calls the
// interval pass from its 0.1 s timer. Everything runs on the main thread; a pass that moves blocks
// until the stage, door and loader commands are done, so passes never overlap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/file_manager.h"

namespace q7n::machine {

// What the aging test asks of the layers above the machine. Until they register it runs as on a
// machine without them: no window (buttons are refused), no type-3 up-down camera data, no focus
// adjustment window, and the loader panel's automatic start is left as it is.
struct AgingHooks {
    static constexpr const char* kHookBag = "machine.aging";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // Opens the aging window; true when it is there.
    Slot<bool()> Open_AgingPane{"Open_AgingPane", [] { return false; }};
    // Keeps the mouse pointer inside the aging window (DOAL machines while moving).
    Slot<void()> keepAgingPointer{"keepAgingPointer", [] {}};
    // The Z axis of the up-down camera: stroke and zero point, a move (its current height is the
    // origin return's answer).
    Slot<long()> getStrokeUpDownCam{"getStrokeUpDownCam", [] { return 0L; }};
    Slot<long()> getZeroPointUpDownCam{"getZeroPointUpDownCam", [] { return 0L; }};
    Slot<void(long height, long flags)> moveUpDownCam2{"moveUpDownCam2", [](long, long) {}};
    // The focus adjustment window; its result (0: not opened).
    Slot<int()> Open_ForcusAdjust{"Open_ForcusAdjust", [] { return 0; }};
};

AgingHooks& agingHooks();

// The aging record: offsets, size and defaults.
inline constexpr std::size_t kAgingRecordSize = 1048;
inline constexpr std::size_t kAgingConvertedWords = 12;
enum AgingField : std::size_t {
    kAgingMoves = 0,        // SInt32
    kAgingTime = 4,         // float, ms
    kAgingDistX = 8,        // float, 0.01 mm
    kAgingDistY = 12,       // float
    kAgingDiffMaxX = 16,    // SInt32, commanded minus measured, sign kept
    kAgingDiffMaxY = 20,    // SInt32
    kAgingTimeLimit = 24,   // float
    kAgingDistLimitX = 28,  // float
    kAgingDistLimitY = 32,  // float
    kAgingLoaderCount = 36, // SInt32
    kAgingDoorCount = 40,   // SInt32
    kAgingDoorRepeats = 44, // SInt32
    kAgingDistZ = 48,       // float, host order in the file
    kAgingReserved = 52,    // SInt32, host order
    kAgingZMoves = 56,      // SInt32, host order
    kAgingZInterval = 60,   // SInt32, host order
};
inline constexpr float kAgingDefaultLimit = 1'000'000'000.0f;

using AgingRecord = std::array<std::uint8_t, kAgingRecordSize>;

// The record with its defaults: zero, the three limits 1,000,000,000, door repeats 3, Z interval 3.
AgingRecord agingDefaultRecord();
// Limits <= 0 become 1,000,000,000, a negative reserved word 0, door repeats <= 0 and a Z interval
// <= 0 become 3.
void repairAgingRecord(AgingRecord& rec);
// A field of the record in host order.
template <class T> T agingGet(const AgingRecord& rec, std::size_t at) {
    T v{};
    std::memcpy(&v, rec.data() + at, sizeof(T));
    return v;
}
template <class T> void agingPut(AgingRecord& rec, std::size_t at, T value) {
    std::memcpy(rec.data() + at, &value, sizeof(T));
}

// The displayed texts: moving time "%02ld:%02ld:%02ld" (hours not wrapped), distances "0", "mm",
// "m" or "km".
std::string agingTimeText(float millis);
std::string agingDistanceText(float distance);

// The file name and its reference.
extern const char* gAgingPanelPreferName;
extern FSSpec gAgingPanelFile;
// The state after each interval pass; 0 after the window closes. Read by the stage-move speed rule
// and the main window's idle step (through ShellHooks::gAgingRunning).
extern SInt32 gAgingRunning;

// The test object. One at a time (gCAgingPanel).
class CAgingPanel {
public:
    enum State : UInt8 { kStopped = 0, kMoving = 1, kExchange = 2, kDoorOpening = 3, kDoorClosing = 4 };
    static constexpr int kItems = 16; // static texts 1 to 15
    static constexpr short kNoWindow = -9874;

    CAgingPanel();
    virtual ~CAgingPanel() = default;
    CAgingPanel(const CAgingPanel&) = delete;
    CAgingPanel& operator=(const CAgingPanel&) = delete;

    // State 0, save, the closing note; the caller deletes the object.
    virtual void windowClosed();
    virtual void doInterval();
    virtual void Draw();
    // A push button by tag (1 Start, 2 Stop, 3 Clear); -9874 without window or from another control.
    virtual short controlHit(short tag, bool pushButton = true);

    void clear();
    void load();
    bool save();
    void moveAging();
    bool move(long x, long y);

    // The parameter sheet: the five edit texts (limits in kilometres), read back.
    struct Params {
        double timeLimit = 0, xLimit = 0, yLimit = 0;
        long doorRepeats = 0, zInterval = 0;
    };
    Params setUpAgingParam();
    int setAgingParam(const Params& p);

    // What the window shows.
    const std::string& itemText(int item) const { return text_[std::size_t(item)]; }
    bool itemBlue(int item) const { return blue_[std::size_t(item)]; }
    bool itemDimmed(int item) const { return dimmed_[std::size_t(item)]; }
    short defaultButton() const { return defaultButton_; }
    // The state label in UTF-8 (the window's own text encoding).
    const std::string& stateLabel() const { return label_; }
    bool hasWindow() const { return window_; }

    State state() const { return state_; }
    long movesSinceStart() const { return movesSinceStart_; }
    const AgingRecord& record() const { return rec_; }
    AgingRecord& record() { return rec_; }
    LongPoint moveArea() const { return {SInt32(xMax_), SInt32(yMax_)}; }
    bool smallStep() const { return smallStep_; }

private:
    bool desktop() const;
    void start();
    void stop();
    void clearButton();
    void refreshLighting();
    void exchangeStep();
    void doorClosingStep();
    void doorOpeningStep();
    void showState();
    void setText(int item, std::string text) { text_[std::size_t(item)] = std::move(text); }
    void exceeded(int item, float total, float limit, bool& flag);

    AgingRecord rec_{};
    bool window_ = false;
    State state_ = kStopped;
    SInt32 shownState_ = -1;
    long movesSinceStart_ = 0;
    bool loaderFlag_ = false, doorFlag_ = false;
    long normalMoves_ = 0, smallCountdown_ = 0;
    long loaderCounter_ = 0, doorCounter_ = 0;
    long doorRepeatsLeft_ = 0;
    long zCountdown_ = 0, zStroke_ = 0, zZero_ = 0;
    long xMax_ = 0, yMax_ = 0;
    long limitX_ = 0, limitY_ = 0;
    LongPoint before_{0, 0};
    bool timeOver_ = false, xOver_ = false, yOver_ = false;
    bool smallStep_ = false;
    SInt32 notedLogCount_ = 0;

    std::array<std::string, kItems> text_{};
    std::array<bool, kItems> blue_{};
    std::array<bool, kItems> dimmed_{};
    short defaultButton_ = 1;
    std::string label_;
};

extern std::unique_ptr<CAgingPanel> gCAgingPanel;

void NewCAgingPanel();
void CloseCAgingPanel();
// A push button of the window, by tag; -9874 without a test object or window.
short ButtonAgingPanel(short tag, bool pushButton = true);
void AgingInterval();
// Stops the test and returns its record; null without a test object.
AgingRecord* getAgingParamPtr();
// Swaps the first twelve 32-bit words of the record (those that lie inside the handle).
bool AgingPaneENDIAN_Convert(char** record);
void AgingPaneENDIAN_Convert(AgingRecord& rec);
// One step of the loader exchange: 0 stop, 1 not yet, 2 board in (go on moving).
short AgingLoader();
int NewForcusAdjustPanel();

} // namespace q7n::machine
