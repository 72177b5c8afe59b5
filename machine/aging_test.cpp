// The aging test's record, its steps and its window state. Main thread only: the interval pass runs
// from the window's timer and blocks while the stage, door and loader commands run.
#include "machine/aging_test.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "machine/board_parameters.h"
#include "machine/camera_kind_flag.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/doors_signals.h"
#include "machine/fixed_positions.h"
#include "machine/lighting_state.h"
#include "machine/linear_encoder.h"
#include "machine/loader_channel.h"
#include "machine/loader_panel.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/origin_return.h"
#include "machine/side_lamp.h"
#include "machine/side_white_led.h"
#include "machine/stage_moves.h"
#include "machine/stage_readback.h"
#include "machine/up_down_height.h"
#include "machine/wanted_world.h"
#include "model/settings/preference_files.h"
#include "model/settings/prefers.h"
#include "platform/base/pascal_strings.h"
#include "platform/log/debug_log.h"
#include "platform/services/c_strings.h"
#include "platform/system/byte_order.h"
#include "platform/system/clock.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/alert_forwarders.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

Q7N_HOOK_BAG(q7n::machine::AgingHooks)

namespace q7n::machine {

const char* gAgingPanelPreferName = "MQ7NAgingPrefer";
FSSpec gAgingPanelFile{};
SInt32 gAgingRunning = 0;
std::unique_ptr<CAgingPanel> gCAgingPanel;

namespace {

constexpr SInt16 kAgingAtPutPosition = 4;
constexpr SInt16 kAgingLeftPutPosition = 9;
// Distances count in 0.01 mm, as agingDistanceText shows, so the margin is 5 mm and
// kAgingKilometre is one kilometre.
constexpr long kAgingEdgeMargin = 500;
constexpr double kAgingKilometre = 100'000'000.0;

// The texts the test logs and shows in Shift-JIS, as the operator's Japanese set-up reads them.
constexpr const char* kAgingClearQuestion = "クリアーしてもよろしいですか？";
constexpr const char* kAgingClearCancel = "中止";
constexpr const char* kAgingClearAll = "全抹消";
constexpr const char* kAgingClearDiff = "ズレのみ抹消";
constexpr const char* kAgingClosedNote = "閉じると、次の開始はプログラムの再立ち上げが必要です。";

// A Shift-JIS Pascal string of UTF-8 text (the converter's buffer is static: copied at once).
PascalString agingSJIS(const char* utf8) {
    return PascalString(UTF8ToSJIS(utf8));
}

void agingLogC(const char* text) {
    DebugPrintfWithTime2(false, "%s", text);
}

// Pascal-form log entry and error alert of a Shift-JIS text.
void agingErrorSJIS(const char* utf8) {
    const PascalString text = agingSJIS(utf8);
    Write2Log(text.p());
    ErrorX(text.p());
}

long agingPref(std::size_t offset) {
    return prefs::read<SInt32>(offset);
}

long agingClamp(long v, long low, long high) {
    // The lower bound first, so that a maximum below the margin wins.
    if (v < low) v = low;
    if (v > high) v = high;
    return v;
}

// A range of 0 or less gives 0 without a draw, and larger ones are capped at 65535 so that the
// range fits the unsigned 16 bits the result is read back as.
int agingRandom(long n) {
    return n <= 0 ? 0 : int(UInt16(Randomize(int(std::min<long>(n, 65535)))));
}

} // namespace

AgingHooks& agingHooks() {
    return hooks::Hooks<AgingHooks>::get();
}

// --- The record ----------------------------------------------------------------------------

AgingRecord agingDefaultRecord() {
    AgingRecord rec{};
    agingPut(rec, kAgingTimeLimit, kAgingDefaultLimit);
    agingPut(rec, kAgingDistLimitX, kAgingDefaultLimit);
    agingPut(rec, kAgingDistLimitY, kAgingDefaultLimit);
    agingPut<SInt32>(rec, kAgingDoorRepeats, 3);
    agingPut<SInt32>(rec, kAgingZInterval, 3);
    return rec;
}

// The limits are tested as not greater than 0, which also catches NaN, for which a plain <= 0 test
// would be false. The totals are left as read.
void repairAgingRecord(AgingRecord& rec) {
    for (std::size_t at : {kAgingTimeLimit, kAgingDistLimitX, kAgingDistLimitY})
        if (!(agingGet<float>(rec, at) > 0)) agingPut(rec, at, kAgingDefaultLimit);
    if (agingGet<SInt32>(rec, kAgingReserved) < 0) agingPut<SInt32>(rec, kAgingReserved, 0);
    if (agingGet<SInt32>(rec, kAgingDoorRepeats) <= 0) agingPut<SInt32>(rec, kAgingDoorRepeats, 3);
    if (agingGet<SInt32>(rec, kAgingZInterval) <= 0) agingPut<SInt32>(rec, kAgingZInterval, 3);
}

void AgingPaneENDIAN_Convert(AgingRecord& rec) {
    for (std::size_t k = 0; k < kAgingConvertedWords; ++k) swapField32(rec.data() + 4 * k);
}

bool AgingPaneENDIAN_Convert(char** record) {
    if (!record || !*record) return false;
    const long size = GetHandleSize(record);
    for (long at = 0; at + 4 <= size && at < long(4 * kAgingConvertedWords); at += 4)
        swapField32(*record + at);
    return true;
}

// Fractions of a second are dropped and hours are not carried into days: 3,661,900 ms is 3661 s
// and gives 01:01:01.
std::string agingTimeText(float millis) {
    const long s = long(millis / 1000.0f);
    char text[64];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

// The unit is 0.01 mm: 12,300 gives 123mm, 250,000 gives 2.5m and 150,000,000 gives 1.5km. A total
// of exactly 0 is shown without a unit.
std::string agingDistanceText(float d) {
    char text[64];
    if (d == 0) return "0";
    if (d < 100'000.0f)
        std::snprintf(text, sizeof text, "%0.0fmm", double(d) / 100.0);
    else if (d < 100'000'000.0f)
        std::snprintf(text, sizeof text, "%0.1fm", double(d) / 100'000.0);
    else
        std::snprintf(text, sizeof text, "%0.1fkm", double(d) / 100'000'000.0);
    return text;
}

// --- The test object --------------------------------------------------------------------------

CAgingPanel::CAgingPanel() {
    // clear has to come before load: it zeroes the totals and zCountdown_, and load then brings in
    // the saved record and starts zCountdown_ from its interval. The other way round the saved
    // totals would be lost.
    clear();
    load();
    window_ = agingHooks().Open_AgingPane();
    // The stopped label is the window's own first text: clear() notes state 0 as shown.
    label_ = "停止中";
    setText(9, label_);
    // start sets loaderFlag_ and doorFlag_ by these same two tests, so a dimmed item is one the
    // run will not exercise.
    dimmed_[12] = GetVelkoraInlineType() == 0;
    dimmed_[13] = (gMachineFlags & 0x40) == 0;
    Draw();
    agingLogC("Aging pane open\n");
    smallStep_ = false;
    defaultButton_ = 1;
}

bool CAgingPanel::desktop() const {
    return gMMCBIsMQ7NF != 0 && GetVelkoraInlineType() == 0 && (gMachineFlags & 0x10) == 0;
}

// Zeroes the totals and the run's counters but leaves the limits, door repeats and Z interval in
// rec_, then works out the travel afresh. It serves both a new panel and the clear-all answer.
void CAgingPanel::clear() {
    for (std::size_t at :
         {kAgingMoves, kAgingDiffMaxX, kAgingDiffMaxY, kAgingLoaderCount, kAgingDoorCount, kAgingZMoves})
        agingPut<SInt32>(rec_, at, 0);
    for (std::size_t at : {kAgingTime, kAgingDistX, kAgingDistY, kAgingDistZ}) agingPut(rec_, at, 0.0f);
    state_ = kStopped;
    movesSinceStart_ = 0;
    loaderFlag_ = doorFlag_ = false;
    shownState_ = 0;
    normalMoves_ = smallCountdown_ = 0;
    loaderCounter_ = doorCounter_ = doorRepeatsLeft_ = 0;
    timeOver_ = xOver_ = yOver_ = false;
    before_ = {0, 0};

    xMax_ = agingPref(kPrefStageTravelX);
    yMax_ = agingPref(kPrefStageTravelY);
    if (desktop()) yMax_ = agingPref(kPrefBoardPutY);
    limitX_ = readMMCBMoveLimit(0);
    limitY_ = readMMCBMoveLimit(1);
    // Both limits must be known for either to be used. With limits of 40,000 and 30,000 the
    // targets end at 39,500 and 29,500, except that desktop keeps y at the board put position.
    if (limitX_ != 0 && limitY_ != 0) {
        xMax_ = limitX_ - kAgingEdgeMargin;
        if (!desktop()) yMax_ = limitY_ - kAgingEdgeMargin;
    }
    notedLogCount_ = gWrite2LogCount;
    zCountdown_ = zStroke_ = zZero_ = 0;
    if (hooks::Hooks<CameraKindHooks>::get().getHasUpDownCam() == 3) {
        zStroke_ = SInt16(agingHooks().getStrokeUpDownCam());
        zZero_ = SInt16(agingHooks().getZeroPointUpDownCam());
    }
}

// A file that is not found leaves the defaults; one longer than the record is accepted and only
// its first kAgingRecordSize bytes are used.
void CAgingPanel::load() {
    rec_ = agingDefaultRecord();
    if (doFindPreferFile(&gAgingPanelFile, gAgingPanelPreferName)) {
        Handle h = doLoadPrefer(&gAgingPanelFile, kPreferKindAging);
        const long size = h ? GetHandleSize(h) : -1;
        // A shorter file is not a record: the defaults stay rather than half-filled totals.
        if (size >= long(kAgingRecordSize)) {
            std::memcpy(rec_.data(), *h, kAgingRecordSize);
            repairAgingRecord(rec_);
        } else {
            DebugPrintfWithTime("Aging file %s unreadable (%ld bytes): defaults used", gAgingPanelPreferName,
                                size);
        }
        if (h) DisposeHandle(h);
    }
    zCountdown_ = agingGet<SInt32>(rec_, kAgingZInterval);
}

bool CAgingPanel::save() {
    Handle buffer = NewHandle(long(kAgingRecordSize));
    if (!buffer) return false;
    std::memcpy(*buffer, rec_.data(), kAgingRecordSize);
    // The file is named afresh: it may have been made, or the folder moved, since the load.
    doFindPreferFile(&gAgingPanelFile, gAgingPanelPreferName);
    // The preference writer writes only while the preference record has unsaved changes; the
    // totals of a run must reach the file all the same, and the record's own mark is kept.
    const SInt32 noted = prefs::updateFlag();
    prefs::setUpdateFlag(1);
    const bool ok = doSavePrefer(&gAgingPanelFile, buffer, kPreferKindAging);
    prefs::setUpdateFlag(noted);
    DisposeHandle(buffer);
    return ok;
}

// flag remembers which side of the limit was last noted, so blue_ is written only on a crossing. A
// total equal to the limit changes nothing.
void CAgingPanel::exceeded(int item, float total, float limit, bool& flag) {
    if (total > limit && !flag) {
        blue_[std::size_t(item)] = true;
        flag = true;
    } else if (total < limit && flag) {
        blue_[std::size_t(item)] = false;
        flag = false;
    }
}

void CAgingPanel::Draw() {
    exceeded(2, agingGet<float>(rec_, kAgingDistX), agingGet<float>(rec_, kAgingDistLimitX), xOver_);
    exceeded(3, agingGet<float>(rec_, kAgingDistY), agingGet<float>(rec_, kAgingDistLimitY), yOver_);
    exceeded(1, agingGet<float>(rec_, kAgingTime), agingGet<float>(rec_, kAgingTimeLimit), timeOver_);
    setText(1, agingTimeText(agingGet<float>(rec_, kAgingTime)));
    setText(2, agingDistanceText(agingGet<float>(rec_, kAgingDistX)));
    setText(3, agingDistanceText(agingGet<float>(rec_, kAgingDistY)));
    setText(14, agingDistanceText(agingGet<float>(rec_, kAgingDistZ)));
    char text[64];
    setText(8, std::to_string(agingGet<SInt32>(rec_, kAgingMoves)));
    std::snprintf(text, sizeof text, "%0.2f", agingGet<SInt32>(rec_, kAgingDiffMaxX) / 100.0);
    setText(6, text);
    std::snprintf(text, sizeof text, "%0.2f", agingGet<SInt32>(rec_, kAgingDiffMaxY) / 100.0);
    setText(7, text);
    setText(10, std::to_string(agingGet<SInt32>(rec_, kAgingLoaderCount)));
    setText(11, std::to_string(agingGet<SInt32>(rec_, kAgingDoorCount)));
    setText(15, std::to_string(agingGet<SInt32>(rec_, kAgingZMoves)));
}

short CAgingPanel::controlHit(short tag, bool pushButton) {
    if (!window_ || !pushButton) return kNoWindow;
    switch (tag) {
    case 1:
        start();
        break;
    case 2:
        stop();
        break;
    case 3:
        clearButton();
        break;
    default:
        break;
    }
    return 0;
}

// Proves that the stage obeys before anything runs: it is sent to where it already stands, and if
// that fails the origin return must answer 1. state_ then tells the next doInterval what to do.
// smallStep_ is only turned on here, so after one start with Option the fine steps last as long as
// the panel.
void CAgingPanel::start() {
    if (checkKey(kKeyMaskOption)) smallStep_ = true;
    agingLogC("Aging start\n");
    const bool hasDoor = (gMachineFlags & 0x40) != 0;
    if (!desktop()) {
        const LongPoint p = getRealPos();
        if (!move(p.h, p.v) && gotoOrigin(false) != 1) return;
        state_ = kMoving;
        loaderFlag_ = doorFlag_ = false;
        if (GetVelkoraInlineType() != 0) {
            ActiveLoaderButton(2, 0);
            state_ = kExchange;
            loaderFlag_ = true;
            setInCommandForAging(2);
        }
        if (hasDoor) {
            // Stopped until the stage has reached the put position and the door is closed, so a
            // failure of either leaves the test at rest.
            state_ = kStopped;
            doorFlag_ = true;
            if (AptpNoAid(agingPref(kPrefBoardPutX), agingPref(kPrefBoardPutY), nullptr) && CloseDoor())
                state_ = kMoving;
        }
        return;
    }
    const LongPoint p = getRealPos();
    if (getRobotPosition(false) && getRealPos().v > agingPref(kPrefBoardPutY)) CloseDoor();
    if (!move(p.h, p.v) && gotoOrigin(false) != 1) return;
    state_ = kMoving;
    loaderFlag_ = doorFlag_ = false;
    if (hasDoor) {
        state_ = kStopped;
        doorFlag_ = true;
        if (AptpNoAid(agingPref(kPrefBoardPutX), agingPref(kPrefBoardPutY), nullptr)) state_ = kMoving;
    }
}

// movesSinceStart_ goes back to 0 so that the next run again leaves its first two moves out of the
// largest differences. The totals are kept and written to the file here.
void CAgingPanel::stop() {
    agingLogC("Aging stop\n");
    state_ = kStopped;
    movesSinceStart_ = 0;
    if (gHasDOAL) hooks::Hooks<CameraKindHooks>::get().SwitchWorld(0);
    save();
}

// Stops the test before asking, so it stays stopped even when the answer is cancel. Cleared totals
// are not written here; they reach the file with the next save, in stop or windowClosed.
void CAgingPanel::clearButton() {
    state_ = kStopped;
    movesSinceStart_ = 0;
    const PascalString message = agingSJIS(kAgingClearQuestion);
    const PascalString cancel = agingSJIS(kAgingClearCancel);
    const PascalString all = agingSJIS(kAgingClearAll);
    const PascalString diff = agingSJIS(kAgingClearDiff);
    const short answer = CautionX(message.p(), cancel.p(), all.p(), diff.p());
    if (answer == 3) {
        agingLogC("Aging clear:diffMax\n");
        agingPut<SInt32>(rec_, kAgingDiffMaxX, 0);
        agingPut<SInt32>(rec_, kAgingDiffMaxY, 0);
    } else if (answer == 2) {
        agingLogC("Aging clear:all\n");
        clear();
    } else {
        agingLogC("Aging clear:cancel\n");
    }
    Draw();
}

// Stops the test, then answers the limits in units of 100,000,000: kilometres for the distances
// and, for the time kept in ms, about 27.8 hours. A stored 250,000,000 gives 2.5.
CAgingPanel::Params CAgingPanel::setUpAgingParam() {
    state_ = kStopped;
    movesSinceStart_ = 0;
    Params p;
    p.timeLimit = agingGet<float>(rec_, kAgingTimeLimit) / kAgingKilometre;
    p.xLimit = agingGet<float>(rec_, kAgingDistLimitX) / kAgingKilometre;
    p.yLimit = agingGet<float>(rec_, kAgingDistLimitY) / kAgingKilometre;
    p.doorRepeats = agingGet<SInt32>(rec_, kAgingDoorRepeats);
    p.zInterval = agingGet<SInt32>(rec_, kAgingZInterval);
    return p;
}

// The reverse of setUpAgingParam: 2.5 is stored as 250,000,000. Nothing is saved to the file here.
// A Z interval of 0 keeps moveAging from any Z move while it stands.
int CAgingPanel::setAgingParam(const Params& p) {
    state_ = kStopped;
    movesSinceStart_ = 0;
    agingPut(rec_, kAgingTimeLimit, float(p.timeLimit * kAgingKilometre));
    agingPut(rec_, kAgingDistLimitX, float(p.xLimit * kAgingKilometre));
    agingPut(rec_, kAgingDistLimitY, float(p.yLimit * kAgingKilometre));
    agingPut<SInt32>(rec_, kAgingDoorRepeats, SInt32(p.doorRepeats));
    // The Z interval is taken as entered; a value of 0 or less is mended at the next load.
    agingPut<SInt32>(rec_, kAgingZInterval, SInt32(p.zInterval));
    for (std::size_t at : {kAgingTimeLimit, kAgingDistLimitX, kAgingDistLimitY})
        if (!(agingGet<float>(rec_, at) > 0)) agingPut(rec_, at, kAgingDefaultLimit);
    if (agingGet<SInt32>(rec_, kAgingReserved) < 0) agingPut<SInt32>(rec_, kAgingReserved, 0);
    if (agingGet<SInt32>(rec_, kAgingDoorRepeats) <= 0) agingPut<SInt32>(rec_, kAgingDoorRepeats, 3);
    return int(p.zInterval);
}

bool CAgingPanel::move(long x, long y) {
    const SInt32 notedX = prefs::read<SInt32>(kPrefStageTravelX);
    const SInt32 notedY = prefs::read<SInt32>(kPrefStageTravelY);
    // The stage-move range checks use the board's own limits for the time of the move.
    if (limitX_ != 0 && limitY_ != 0) {
        prefs::write<SInt32>(kPrefStageTravelX, SInt32(limitX_));
        prefs::write<SInt32>(kPrefStageTravelY, SInt32(limitY_));
    }
    x = agingClamp(x, kAgingEdgeMargin, xMax_);
    y = agingClamp(y, kAgingEdgeMargin, yMax_);
    // The result is held until both preferences are restored; returning straight from Aptp would
    // leave the board's limits in them.
    const bool ok = Aptp(x, y);
    prefs::write<SInt32>(kPrefStageTravelX, notedX);
    prefs::write<SInt32>(kPrefStageTravelY, notedY);
    return ok;
}

// Picks a target, either wide over the travel or near the present position, makes a Z move first
// if one is due, then moves the stage, adds the distances and compares the encoder with the
// commanded position. A failed stage move stops the test and adds no x or y distance.
void CAgingPanel::moveAging() {
    before_ = getRealPos();
    const LongPoint p = before_;
    long x = 0, y = 0;
    if (smallCountdown_ > 0) {
        // A draw of 300 gives an offset of 700 and one of 1,500 gives -500. The fine steps below
        // take 10 less the draw, so a draw of 3 gives 7.
        long dx = 1000 - agingRandom(2000), dy = 1000 - agingRandom(2000);
        if (smallStep_) {
            dx = 10 - agingRandom(10);
            dy = 10 - agingRandom(10);
        }
        x = p.h + dx;
        y = p.v + dy;
        --smallCountdown_;
    } else {
        x = agingRandom(xMax_);
        y = agingRandom(yMax_);
        // The count is compared before it is raised, so the wide move that finds 10 is the
        // eleventh: 11 wide moves alternate with 10 near ones.
        if (normalMoves_++ == 10) {
            normalMoves_ = 0;
            smallCountdown_ = 10;
        }
    }
    const SInt32 zInterval = agingGet<SInt32>(rec_, kAgingZInterval);
    // The count is tested before it is lowered: an interval of 3 finds 3, 2 and then 1, so the
    // camera moves with the third stage move. After clear it is 0 and the next pass moves the
    // camera at once. A stroke or interval of 0 skips the countdown too.
    if (zStroke_ != 0 && zInterval != 0 && zCountdown_-- <= 1) {
        auto& up = agingHooks();
        // Heights lie in whole steps of 100 from the zero point downwards: with a zero of 5,000
        // and a draw of 7 the target is 4,300.
        const long h = zZero_ - long(agingRandom(zStroke_ / 100)) * 100;
        const long c = gMovePointZ_Block;
        up.moveUpDownCam2(h, 1);
        agingPut(rec_, kAgingDistZ, agingGet<float>(rec_, kAgingDistZ) + float(std::labs(h - c)));
        agingPut<SInt32>(rec_, kAgingZMoves, agingGet<SInt32>(rec_, kAgingZMoves) + 1);
        zCountdown_ = zInterval;
    }
    // move clamps as well, but the distances below are measured to x and y, so these must already
    // be the point that is driven to.
    x = agingClamp(x, kAgingEdgeMargin, xMax_);
    y = agingClamp(y, kAgingEdgeMargin, yMax_);
    if (!move(x, y)) {
        state_ = kStopped;
        movesSinceStart_ = 0;
        return;
    }
    agingPut(rec_, kAgingDistX, agingGet<float>(rec_, kAgingDistX) + float(std::labs(p.h - x)));
    agingPut(rec_, kAgingDistY, agingGet<float>(rec_, kAgingDistY) + float(std::labs(p.v - y)));
    delay(1);
    LongPoint encoder{0, 0};
    // Without an encoder reading the move still counts, but texts 4 and 5 and the largest
    // differences stay as they were.
    if (GetEncoderValue(&encoder, true)) {
        const LongPoint cmd = getRealCommandPos();
        const long dx = cmd.h - encoder.h, dy = cmd.v - encoder.v;
        char text[64];
        std::snprintf(text, sizeof text, "%0.2f", dx / 100.0);
        setText(4, text);
        std::snprintf(text, sizeof text, "%0.2f", dy / 100.0);
        setText(5, text);
        // The first two moves of a run settle the stage and do not count.
        if (movesSinceStart_ >= 2) {
            // Sizes are compared without sign and the signed value is kept: with 12 stored, a
            // difference of -15 replaces it and is shown as -0.15.
            if (std::labs(dx) > std::labs(long(agingGet<SInt32>(rec_, kAgingDiffMaxX))))
                agingPut<SInt32>(rec_, kAgingDiffMaxX, SInt32(dx));
            if (std::labs(dy) > std::labs(long(agingGet<SInt32>(rec_, kAgingDiffMaxY))))
                agingPut<SInt32>(rec_, kAgingDiffMaxY, SInt32(dy));
        }
    }
    auto& cam = hooks::Hooks<CameraKindHooks>::get();
    cam.sgIdleIdle2();
    if (gFrameRate == 15) cam.sgIdleIdle2();
}

// Brings the lamps to the levels now set, before each stage move on a machine with gHasDOAL. With
// gHasDOAL2 and gMMCBIs198_RGB the colours are handled one by one and the function ends there;
// otherwise it only sends gWLED_PWM, and only when that differs from the copy last sent.
void CAgingPanel::refreshLighting() {
    char cmd[64];
    if (gHasDOAL2 && gMMCBIs198_RGB) {
        if (gHML_RED_PWM2 != 0) {
            gHML_RED_PWM2 = SInt32(agingPref(kPrefSideLampLevel));
            q7n::machine::setSideLampLevel(gHML_RED_PWM2);
            q7n::machine::setSideLamp(1);
        }
        // A level2 of 0 leaves the colour as it is rather than switching it off. Otherwise the on
        // command goes out only when stat is 0 and the level command only when level differs, and
        // both are noted so that the next pass does not repeat them.
        const auto colour = [&](SInt32 level2, SInt32& stat, SInt32& level, const char* on, const char* wpwm,
                                const char* pwm) {
            if (level2 == 0) return;
            if (stat == 0) {
                sendToRobot(on, 60);
                stat = 1;
            }
            if (level != level2) {
                level = level2;
                std::snprintf(cmd, sizeof cmd, gHasMMCB_WPWM ? wpwm : pwm, level);
                sendToRobot(cmd, 60);
            }
        };
        colour(gHML_GREEN_PWM2, gHML_GREEN_STAT, gHML_GREEN_PWM, "O22\r", "WPWM ,,,%d,,,,\r\n",
               "2PWM %d,,,7\r");
        colour(gHML_BLUE_PWM2, gHML_BLUE_STAT, gHML_BLUE_PWM, "O24\r", "WPWM ,,,,%d,,,\r\n", "2PWM ,%d,,7\r");
        // The stat flags cleared here make colour send its on commands again in the next pass,
        // while the noted levels stand and are not sent again. gDOAL_FF_Stat stays 0 until the
        // whole sequence is out.
        if (gWantsWorld != 0) {
            gDOAL_FF_Stat = 0;
            if (gDOAL_Stat) {
                sendToRobot("O-19\r", 60);
                gDOAL_Stat = 0;
            }
            sendToRobot("O-20\r", 60);
            q7n::machine::setSideLamp(0);
            if (gHML_GREEN_STAT) {
                sendToRobot("O-22\r", 60);
                gHML_GREEN_STAT = 0;
            }
            if (gHML_BLUE_STAT) {
                sendToRobot("O-24\r", 60);
                gHML_BLUE_STAT = 0;
            }
            sendToRobot("O21\r", 60);
            q7n::machine::setSideLamp(1);
            sendToRobot("O23\r", 60);
            if (hooks::Hooks<CameraKindHooks>::get().IsSideWLEDSimultaneousLighting()) SIDE_WLED_FF_ON();
            gDOAL_FF_Stat = 1;
        }
        return;
    }
    if (gWLED_PWM0 != gWLED_PWM) {
        gWLED_PWM0 = gWLED_PWM;
        std::snprintf(cmd, sizeof cmd, gHasMMCB_WPWM ? "WPWM ,,%d,,,,,\r\n" : "PWM,,%d,7\r", gWLED_PWM);
        sendToRobot(cmd, 60);
        if (hooks::Hooks<CameraKindHooks>::get().IsSideWLEDSimultaneousLighting()) SIDE_WLED_PWM();
    }
}

// An answer of 1 leaves state_ alone, so the exchange is tried again at the next pass; 0 ends the
// test and 2 lets the moves go on.
void CAgingPanel::exchangeStep() {
    if (gMyPosition != kAgingAtPutPosition) movePCBPutPosition(nullptr);
    switch (AgingLoader()) {
    case 0:
        state_ = kStopped;
        break;
    case 2:
        state_ = kMoving;
        break;
    default:
        break;
    }
}

void CAgingPanel::doorClosingStep() {
    delay(3);
    clearModemBuffer();
    // Set first, so that a door or event failure, which returns early, leaves the test stopped.
    state_ = kStopped;
    if (!CloseDoor() || !eventOut(8)) return;
    // With 3 repeats this finds 3 and then 2, which open the door again, and then 1, which goes
    // back to moving: three cycles. The door count rises by two here and by one in doInterval,
    // where the cycle begins.
    if (doorRepeatsLeft_-- >= 2) {
        delay(3);
        agingPut<SInt32>(rec_, kAgingDoorCount, agingGet<SInt32>(rec_, kAgingDoorCount) + 1);
        state_ = kDoorOpening;
    } else {
        state_ = kMoving;
        doorRepeatsLeft_ = 0;
    }
}

void CAgingPanel::doorOpeningStep() {
    // Drawn before the blocking commands, so the window already shows the count raised for this
    // cycle.
    Draw();
    state_ = kStopped;
    if (!AptpNoAid(agingPref(kPrefBoardPutX), agingPref(kPrefBoardPutY), nullptr) || !eventOut(7) ||
        !OpenDoor())
        return;
    const std::uint32_t deadline = time::ticks() + (gMMCBIsP2 ? 240 : 120);
    // With gMMCBIs198 set and gMMCBIsP2 not, the sensor is not waited for, and the deadline check
    // below passes unless clearing the buffer takes that long.
    if (!gMMCBIs198 || gMMCBIsP2) {
        while (sensor_I(kInputBoardAtPut) == 0 && time::ticks() < deadline) delay(6);
    }
    clearModemBuffer();
    if (time::ticks() < deadline) {
        if (desktop()) {
            gMyPosition = kAgingAtPutPosition;
            eventOut(4);
        }
        state_ = kDoorClosing;
    } else {
        const PascalString text("Door open error");
        Write2Log(text.p());
        ErrorX(text.p());
    }
}

// Acts only when the state differs from the one last shown. The exchange keeps the default button
// it finds, and the default case serves both door states.
void CAgingPanel::showState() {
    if (SInt32(state_) == shownState_) return;
    switch (state_) {
    case kStopped:
        label_ = "停止中";
        defaultButton_ = 1;
        break;
    case kMoving:
        label_ = "軸移動稼働中";
        defaultButton_ = 2;
        break;
    case kExchange:
        label_ = "基板　排出・投入中";
        break;
    default:
        label_ = gMMCBIs198 && !gMMCBIsP2 ? "テーブル動作中" : "ドア開閉動作中";
        break;
    }
    setText(9, label_);
    shownState_ = state_;
}

// The order of the steps matters. A move that makes an exchange or a door cycle due has it begun
// in the same pass, and a closing that asks for another opening gets it at once, while a door just
// opened waits for the next pass to be closed. A log entry made during this pass is noticed only
// in the next one.
void CAgingPanel::doInterval() {
    if (gWrite2LogCount != notedLogCount_) {
        // Errors are logged in the Pascal form: any of them stops the test.
        state_ = kStopped;
        movesSinceStart_ = 0;
        notedLogCount_ = gWrite2LogCount;
    } else {
        if (state_ == kMoving) {
            if (gHasDOAL) {
                refreshLighting();
                gNowLEDSleep = 0;
                hooks::Hooks<CameraKindHooks>::get().SwitchWorld(1);
                agingHooks().keepAgingPointer();
            }
            const std::uint64_t begin = time::microseconds();
            moveAging();
            // Only the move pass is timed, not exchanges or door cycles, and each is cut to whole
            // milliseconds: 2,345,678 microseconds add 2,345.
            const auto elapsed = std::uint32_t(time::microseconds() - begin);
            agingPut(rec_, kAgingTime, agingGet<float>(rec_, kAgingTime) + float(elapsed / 1000));
            const SInt32 moves = agingGet<SInt32>(rec_, kAgingMoves) + 1;
            agingPut<SInt32>(rec_, kAgingMoves, moves);
            ++movesSinceStart_;
            // Has to come before the report below, which reads the texts written here.
            Draw();
            if (moves % 100 == 0) {
                DebugPrintfWithTime2(
                    false, "Aging report count %ld time %s diff %0.2f,%0.2f Len %s,%s\n", long(moves),
                    itemText(1).c_str(), agingGet<SInt32>(rec_, kAgingDiffMaxX) / 100.0,
                    agingGet<SInt32>(rec_, kAgingDiffMaxY) / 100.0, itemText(2).c_str(), itemText(3).c_str());
            }
            // The old count is compared, so an exchange falls due on the 201st move after the
            // counter was zeroed and, below, a door cycle on the 51st. start leaves both counters
            // standing, so they run on across a stop.
            if (loaderFlag_ && loaderCounter_++ >= 200) {
                loaderCounter_ = 0;
                state_ = kExchange;
                agingPut<SInt32>(rec_, kAgingLoaderCount, agingGet<SInt32>(rec_, kAgingLoaderCount) + 1);
            }
            if (doorFlag_ && doorCounter_++ >= 50) {
                doorCounter_ = 0;
                state_ = kDoorOpening;
                agingPut<SInt32>(rec_, kAgingDoorCount, agingGet<SInt32>(rec_, kAgingDoorCount) + 1);
                doorRepeatsLeft_ = agingGet<SInt32>(rec_, kAgingDoorRepeats);
            }
        }
        if (state_ == kExchange) exchangeStep();
        if (state_ == kDoorClosing) doorClosingStep();
        if (state_ == kDoorOpening) doorOpeningStep();
    }
    showState();
    gAgingRunning = state_;
}

// The totals are saved before the note is shown. CloseCAgingPanel must call this while the panel
// still exists.
void CAgingPanel::windowClosed() {
    state_ = kStopped;
    movesSinceStart_ = 0;
    save();
    agingErrorSJIS(kAgingClosedNote);
    gAgingRunning = 0;
}

// --- Module functions ---------------------------------------------------------------------------

void NewCAgingPanel() {
    // gCAgingPanel is set only after the constructor has loaded the record and opened the window,
    // so calls that arrive meanwhile do not reach the new panel.
    gCAgingPanel = std::make_unique<CAgingPanel>();
}

void CloseCAgingPanel() {
    if (!gCAgingPanel) return;
    gCAgingPanel->windowClosed();
    gCAgingPanel.reset();
    gAgingRunning = 0;
}

short ButtonAgingPanel(short tag, bool pushButton) {
    return gCAgingPanel ? gCAgingPanel->controlHit(tag, pushButton) : CAgingPanel::kNoWindow;
}

void AgingInterval() {
    if (gCAgingPanel) gCAgingPanel->doInterval();
}

// Stops a running test as a side effect of setUpAgingParam. The pointer leads into the panel's own
// record, so it holds only until the panel is closed or replaced.
AgingRecord* getAgingParamPtr() {
    if (!gCAgingPanel) return nullptr;
    gCAgingPanel->setUpAgingParam();
    return &gCAgingPanel->record();
}

// Answers 0 to stop, 1 to wait and 2 to go on with the moves. gInCommandForAging leads it: 2 turns
// to 3 and answers 2; 3, met at the next exchange, ejects and returns to 0; at 0 it waits at the
// put position until one of the sensor's low four bits is set, which also leads to an eject.
short AgingLoader() {
    if (GetVelkoraInlineType() == 0) return 0;
    if (gInCommandForAging == 0 && gMyPosition != kAgingAtPutPosition) movePCBPutPosition(nullptr);
    if (gInCommandForAging == 2) {
        gInCommandForAging = 3;
        gMyPosition = kAgingLeftPutPosition;
        return 2;
    }
    if (gInCommandForAging != 3 &&
        !(gMyPosition == kAgingAtPutPosition && (GetVelkoraInlineSensor() & 0x0F) != 0))
        return 1;
    movePCBPutPosition(nullptr);
    eventOut(26);
    sendLoaderFrame("\002C0\r\n");
    delay(6);
    eventOut(29);
    const char result = WaitVelkoraInlineCommandForEject("EJ", 3600);
    // Cleared before the result is judged, so a failed eject is not repeated on the strength of
    // the old value.
    gInCommandForAging = 0;
    if (result == 'C' || result == 'E' || result == 'P' || result == 'e') return 0;
    eventOut(7);
    return 1;
}

int NewForcusAdjustPanel() {
    return agingHooks().Open_ForcusAdjust();
}

} // namespace q7n::machine
