// The bad-mark marking settings panel without its window. The controls' texts are the panel's
// edits; the settings reach the configuration table and the preference record only through OK.
//
// The test marking's thread is stepped from the panel's timer (and the idle step); the panel owns
// the NG list it runs on until the panel closes, so whatever closes the panel stops the thread
// first: a thread left running would step on a freed list.

#include "machine/bad_mark_set.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "files/variation_menu.h"
#include "machine/controller_flags.h"
#include "machine/fixed_positions.h"
#include "machine/machine_events.h"
#include "machine/machine_hooks.h"
#include "machine/stage_moves.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_hooks.h"
#include "platform/geometry/units.h"
#include "platform/qd/copy_bits.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/toolbox/sound.h"

Q7N_HOOK_BAG(q7n::machine::BadMarkSetHooks)
Q7N_HOOK_BAG(q7n::machine::BadMarkSetWindowHooks)

namespace q7n::machine {

// Borrowed pointer to the one panel; the static owner below holds the object. Open_BadMarkSet sets
// it and disposeBadMarkSet clears it, so the two change together.
BadMarkSet* gBadMarkSet = nullptr;

namespace {

// A function-local static, built on first call, so the owner exists whichever file asks for the
// panel first.
std::unique_ptr<BadMarkSet>& badMarkSetOwner() {
    static std::unique_ptr<BadMarkSet> owner;
    return owner;
}

constexpr int kBadMarkPreviewDots = 25;
constexpr short kBadMarkBarThickness = 2;
// Wider than the drawn bar, so a click up to 5 pixels inside the top or left edge still counts
// although the bar is only 2 thick.
constexpr short kBadMarkHitBand = 6;
constexpr std::int64_t kBadMarkMeasureWaitTicks = 60;

// The layout: the compact part ends below tag 14's row; the pen home group is the last row, so
// that cutting the panel above it hides it.
constexpr BadMarkSetItem kBadMarkSetItems[] = {
    {kBadMarkNoMarking, BadMarkSetKind::Check, "No marking", {10, 10, 32, 120}},
    {kBadMarkDots, BadMarkSetKind::Check, "Dot marking", {10, 130, 32, 250}},
    {kBadMarkLines, BadMarkSetKind::Check, "Line marking", {10, 260, 32, 370}},
    {kBadMarkPreview, BadMarkSetKind::Preview, "", {40, 10, 140, 170}},
    {kBadMarkCorner1, BadMarkSetKind::Button, "First corner", {40, 180, 64, 370}},
    {kBadMarkCorner2, BadMarkSetKind::Button, "Second corner", {70, 180, 94, 370}},
    {kBadMarkClearLines, BadMarkSetKind::Button, "Clear lines", {100, 180, 124, 370}},
    {kBadMarkWarning, BadMarkSetKind::Label, "Set both corners first.", {146, 10, 166, 370}},
    {kBadMarkPosition, BadMarkSetKind::Label, "", {172, 10, 194, 250}},
    {kBadMarkTest, BadMarkSetKind::Button, "Test marking", {170, 260, 194, 370}},
    {kBadMarkSize, BadMarkSetKind::Button, "More", {204, 10, 228, 110}},
    {kBadMarkCancel, BadMarkSetKind::Button, "Cancel", {204, 180, 228, 270}},
    {kBadMarkOK, BadMarkSetKind::Button, "OK", {204, 280, 228, 370}},
    {kBadMarkMeasure, BadMarkSetKind::Check, "Measure", {240, 10, 262, 180}},
    {kBadMarkPenOffset, BadMarkSetKind::Button, "STR130_16", {240, 190, 264, 370}},
    {0, BadMarkSetKind::Label, "Pen wait (s)", {272, 10, 294, 180}},
    {kBadMarkPenWait, BadMarkSetKind::Field, "", {272, 190, 294, 280}},
    {0, BadMarkSetKind::Label, "NG count for line marking", {300, 10, 322, 180}},
    {kBadMarkNgCount, BadMarkSetKind::Field, "", {300, 190, 322, 280}},
    {kBadMarkOption25, BadMarkSetKind::Check, "Short strokes around each mark", {328, 10, 350, 370}},
    {kBadMarkOption26, BadMarkSetKind::Check, "Marking option", {354, 10, 376, 370}},
    {kBadMarkHomeLabel, BadMarkSetKind::Label, "Pen home", {384, 10, 406, 100}},
    {kBadMarkHomeH, BadMarkSetKind::Field, "", {384, 110, 406, 190}},
    {kBadMarkHomeV, BadMarkSetKind::Field, "", {384, 200, 406, 280}},
    {kBadMarkGoHome, BadMarkSetKind::Button, "Move", {384, 290, 408, 370}},
};

// Falls back to the key itself when the resources hold no translation, which is why the layout's
// keys are readable English.
std::string badMarkText(const char* key) {
    return res::localizedString(key, "BadMarkSet").value_or(key);
}

std::string lengthText(SInt32 v) {
    char buffer[kLengthTextSize];
    return robLong2Str(buffer, v);
}

void beginBadMarkMove() {
    hooks::Hooks<CameraKindHooks>::get().sgIdleIdle2();
    hooks::Hooks<FixedPositionHooks>::get().redrawWindow(nullptr);
}

// A plain function, because newThread wants an address and not a hook slot. The list arrives as a
// bare pointer that the panel still owns, so it must outlive the thread.
void* badMarkSetThreadEntry(void* list) {
    return badMarkSetHooks().markingThread(list);
}

} // namespace

BadMarkSetHooks& badMarkSetHooks() {
    return hooks::Hooks<BadMarkSetHooks>::get();
}

std::span<const BadMarkSetItem> badMarkSetLayout() {
    return kBadMarkSetItems;
}

// Tag 0 is shared by several captions and so names no single control; it gets the empty rectangle,
// as does a tag that is not in the layout.
Rect badMarkSetFrame(short tag) {
    for (const BadMarkSetItem& item : kBadMarkSetItems)
        if (item.tag == tag && tag != 0) return item.frame;
    return Rect{0, 0, 0, 0};
}

// Bit 2 of the way stands for line marking; without it there are no bars. Rectangles run top,
// left, bottom, right, so in a 160 by 100 preview the right bar is {0, 158, 100, 160}. The flag
// beside each bar tells whether that edge is chosen.
std::vector<BadMarkPreviewBar> badMarkPreviewBars(short width, short height, long way, long edges) {
    if ((way & 2) == 0) return {};
    const short t = kBadMarkBarThickness;
    return {
        {Rect{0, 0, t, width}, (edges & kBadMarkEdgeTop) != 0},
        {Rect{0, short(width - t), height, width}, (edges & kBadMarkEdgeRight) != 0},
        {Rect{short(height - t), 0, height, width}, (edges & kBadMarkEdgeBottom) != 0},
        {Rect{0, 0, height, t}, (edges & kBadMarkEdgeLeft) != 0},
    };
}

// The click is relative to the preview's top left corner, and the far edges lie outside. Near a
// corner two edges answer together: in a 160 by 100 preview, h = 157 and v = 3 gives top and
// right. A click in the middle gives 0.
long badMarkPreviewHits(short width, short height, Point click) {
    const short b = kBadMarkHitBand;
    if (click.h < 0 || click.v < 0 || click.h >= width || click.v >= height) return 0;
    long hits = 0;
    if (click.v < b) hits |= kBadMarkEdgeTop;
    if (click.h >= width - b) hits |= kBadMarkEdgeRight;
    if (click.v >= height - b) hits |= kBadMarkEdgeBottom;
    if (click.h < b) hits |= kBadMarkEdgeLeft;
    return hits;
}

// Read access for any tag: one out of range gets a shared default control instead of an index past
// the array.
const BadMarkSetControl& BadMarkSet::control(short tag) const {
    static const BadMarkSetControl none;
    if (tag < 0 || tag > kBadMarkLastTag) return none;
    return controls_[std::size_t(tag)];
}

// Write access clamps instead: a tag below 0 lands in slot 0 and one above the last in the last
// slot. Slot 0 belongs to no tagged control.
BadMarkSetControl& BadMarkSet::at(short tag) {
    return controls_[std::size_t(std::clamp<short>(tag, 0, kBadMarkLastTag))];
}

// The listener is optional. Methods change the state first and notify afterwards, so a window that
// reads the panel in the callback sees the finished state.
void BadMarkSet::notify() {
    if (changed) changed();
}

void BadMarkSet::setText(short tag, std::string text) {
    at(tag).title = std::move(text);
}

// Zero is the mark for "not set", so all four coordinates must differ from 0. Clearing the lines
// relies on this by writing an all-zero rectangle.
bool BadMarkSet::cornersSet() const {
    return conerRect.left != 0 && conerRect.top != 0 && conerRect.right != 0 && conerRect.bottom != 0;
}

void BadMarkSet::showCorners() {
    at(kBadMarkCorner1).state = (conerRect.left != 0 && conerRect.top != 0) ? 1 : 0;
    at(kBadMarkCorner2).state = (conerRect.right != 0 && conerRect.bottom != 0) ? 1 : 0;
}

// Brings the panel to its opening state from the configuration and the preferences, dropping edits
// left from an earlier opening. The settings must be loaded before showCorners and
// updateRadioButton, which derive the controls from them, and nowMarking must be 0 by then or no
// NG list would be fetched.
void BadMarkSet::setUp() {
    for (short t = 1; t <= kBadMarkLastTag; ++t) {
        at(t).shown = true;
        at(t).enabled = true;
    }
    for (const BadMarkSetItem& item : kBadMarkSetItems)
        if (item.tag != 0 && item.kind != BadMarkSetKind::Field) at(item.tag).title = badMarkText(item.key);
    oldMarkPos = {0, 0};
    ngList = nullptr;
    nowMarking = 0;
    thread = Thread{0, nullptr};
    nowPos = {0, 0};
    badMarkSetHooks().clearThreadEnd();
    at(kBadMarkMeasure).state = 0;

    maxHeight_ = kBadMarkSetFullHeight;
    if (gContType == 2) {
        for (short t : {kBadMarkHomeH, kBadMarkHomeV, kBadMarkGoHome, kBadMarkHomeLabel}) at(t).shown = false;
        // Without the pen home row the full panel ends at 384 + 5 = 389.
        maxHeight_ = short(badMarkSetFrame(kBadMarkHomeH).top + 5);
        at(kBadMarkOption25).state = prefs::read<SInt32>(kPrefBadMarkOption25) != 0;
    } else {
        // On other controller types the option is switched off in the preferences at opening, not
        // merely hidden, so a value stored earlier cannot stay in force unseen.
        prefs::write<SInt32>(kPrefBadMarkOption25, 0);
        at(kBadMarkOption25).state = 0;
        at(kBadMarkOption25).shown = false;
    }
    at(kBadMarkOption26).state = prefs::read<SInt32>(kPrefBadMarkOption26) != 0;
    // The compact height ends 5 below the bottom row of buttons: 228 + 5 = 233.
    winHeight = short(badMarkSetFrame(kBadMarkSize).bottom + 5);
    height_ = winHeight;

    markingWay = myConfig[kConfigBadMarkWay];
    markingNLine = myConfig[kConfigBadMarkEdges];
    conerRect = LongRect{myConfig[kConfigBadMarkLeft], myConfig[kConfigBadMarkTop],
                         myConfig[kConfigBadMarkRight], myConfig[kConfigBadMarkBottom]};
    penOff =
        LongPoint{prefs::read<SInt32>(kPrefBadMarkPenOffsetH), prefs::read<SInt32>(kPrefBadMarkPenOffsetV)};
    penWait = prefs::read<SInt32>(kPrefBadMarkPenWait);
    penHome = LongPoint{prefs::read<SInt32>(kPrefBadMarkPenHomeH), prefs::read<SInt32>(kPrefBadMarkPenHomeV)};
    at(kBadMarkWarning).shown = false;
    at(kBadMarkPenWait).title = lengthText(SInt32(penWait));
    at(kBadMarkHomeH).title = lengthText(penHome.h);
    at(kBadMarkHomeV).title = lengthText(penHome.v);
    at(kBadMarkNgCount).title = std::to_string(prefs::read<SInt32>(kPrefBadMarkLineNgCount));
    at(kBadMarkPenOffset).title = badMarkText("STR130_16");
    at(kBadMarkTest).enabled = false;
    if (myConfig[kConfigBadMarkEntry42] == 1) myConfig[kConfigBadMarkEntry42] = 0;
    hooks::Hooks<model::PackHooks>::get().DZoom2(0);
    showCorners();
    updateRadioButton();
    dispNowPos(oldMarkPos);
    begin = 0;
    done = 0;
    // Set last: timerLoop returns at once until both flags are on, so it does not work on a
    // half-filled panel.
    visible_ = true;
    timer_ = true;
    notify();
}

// Rebuilds everything that depends on markingWay: check boxes, preview and NG list. The way is a
// pair of bits, 1 for dots and 2 for lines, so 3 ticks both boxes; any value outside 1 to 3 shows
// as no marking.
void BadMarkSet::updateRadioButton() {
    at(kBadMarkClearLines).shown = false;
    previewImage_ = false;
    previewDots_.clear();
    const Rect view = badMarkSetFrame(kBadMarkPreview);
    const short w = short(view.right - view.left), h = short(view.bottom - view.top);
    const bool dots = markingWay == 1 || markingWay == 3;
    const bool lines = markingWay == 2 || markingWay == 3;
    const bool marking = dots || lines;
    at(kBadMarkNoMarking).state = marking ? 0 : 1;
    at(kBadMarkDots).state = dots ? 1 : 0;
    at(kBadMarkLines).state = lines ? 1 : 0;
    at(kBadMarkClearLines).shown = lines;
    if (dots) {
        previewImage_ = true;
        // The dots are only an illustration: each call scatters them anew. A point is v first,
        // then h, hence the height before the width.
        std::minstd_rand random(std::random_device{}());
        for (int i = 0; i < kBadMarkPreviewDots; ++i)
            previewDots_.push_back(
                Point{short(random() % std::uint32_t(h)), short(random() % std::uint32_t(w))});
    }
    // The test button: usable while no test runs and the board has NG places to mark with the way;
    // the list found for the way stays for the test marking.
    if (!nowMarking) {
        // While a test runs its thread works on ngList, so the list is neither freed nor replaced
        // here. Otherwise the old list is freed before the new one is fetched, as the places
        // depend on the way.
        bool places = false;
        auto& hooks = badMarkSetHooks();
        if (ngList) hooks.disposeBadNGListPtr(ngList);
        ngList = nullptr;
        if (marking) {
            // With dots and lines together the list is the one for dots: way 3 asks with 1, while
            // 1 and 2 ask with themselves.
            ngList = hooks.getNgPoint(markingWay == 3 ? 1 : markingWay);
            places = ngList != nullptr && hooks.ngPointCount(ngList) > 0;
        }
        at(kBadMarkTest).enabled = places;
        at(kBadMarkTest).state = 0;
    }
    notify();
}

std::string BadMarkSet::positionText(LongPoint p) const {
    // Room for two lengths plus the comma, the unit and the closing null.
    char text[2 * kLengthTextSize + 8];
    std::snprintf(text, sizeof text, "%s, %s mm", lengthText(p.h).c_str(), lengthText(p.v).c_str());
    return text;
}

void BadMarkSet::dispNowPos(LongPoint point) {
    LongPoint p = getRealPos();
    // nowPos keeps the absolute position even when the text shows a difference, because timerLoop
    // compares it with the stage to detect a move.
    nowPos = p;
    const bool measuring = at(kBadMarkMeasure).state != 0;
    // While measuring, the text is the distance from the reference point, in red: with the
    // reference at 5000 and the stage at 5030 it shows the length for 30.
    if (measuring) p = LongPoint{p.h - point.h, p.v - point.v};
    at(kBadMarkPosition).title = positionText(p);
    at(kBadMarkPosition).red = measuring;
    hooks::Hooks<files::VariationShellHooks>::get().refreshLiveView();
    notify();
}

// Starts the test in steps that each undo what came before when they fail: if the cap call is
// refused, the list is freed; if the thread cannot be made, the cap is put back and the list stays
// for another try. nowMarking is set only once the thread exists.
void BadMarkSet::startTestMarking() {
    auto& hooks = badMarkSetHooks();
    if (!ngList) ngList = hooks.getNgPoint(markingWay == 3 ? 1 : markingWay);
    if (!ngList) return;
    if (!hooks.doMarkingCap(true)) {
        hooks.disposeBadNGListPtr(ngList);
        ngList = nullptr;
        return;
    }
    hooks.setUpTestMarking(ngList, markingWay, markingNLine, penOff, conerRect);
    // Too long a list is remade through the same pointer, before the thread gets it.
    if (hooks.checkTooManyNgs(hooks.ngPointCount(ngList))) hooks.remakeNgPoint(ngList);
    // Must come before the thread starts: timerLoop takes a non-zero end flag as "finished", so
    // one left from the previous test would end this one at its first step.
    hooks.clearThreadEnd();
    if (newThread(&thread, badMarkSetThreadEntry, ngList) != 0) {
        hooks.doMarkingCap(false);
        return;
    }
    at(kBadMarkTest).enabled = false;
    at(kBadMarkTest).state = 1;
    nowMarking = 1;
}

// Stops a running test marking before its end: its thread and the cap.
void BadMarkSet::stopTestMarking() {
    auto& hooks = badMarkSetHooks();
    // The thread goes first, so that nothing steps on the marking while the cap and the flags are
    // put back. The list stays with the panel for the next test or for close.
    disposeThread(&thread);
    // A zero end flag means the marking had not reached its own end; only then is it abandoned.
    if (qd::gThreadEnd == 0) hooks.abandonMarkingThread();
    hooks.doMarkingCap(false);
    nowMarking = 0;
    at(kBadMarkTest).enabled = true;
    at(kBadMarkTest).state = 0;
}

// Makes one mark at the current position plus the pen offset, then brings the camera back, so that
// the operator can see how far the mark lies from where it was meant to be. The start is kept in
// oldMarkPos, from which penOffsetButton works out the correction.
void BadMarkSet::measurePenOffset() {
    auto& hooks = badMarkSetHooks();
    oldMarkPos = getRealPos();
    const LongPoint target{oldMarkPos.h + penOff.h, oldMarkPos.v + penOff.v};
    at(kBadMarkPosition).title = positionText(target);
    at(kBadMarkPosition).red = false;
    notify();
    if (!hooks.doMarkingCap(true)) return;
    Aptp(target.h, target.v);
    eventOut(11);
    beginBadMarkMove();
    time::sleepTicks(kBadMarkMeasureWaitTicks);
    // The stage travels back only after the cap call has succeeded; if it fails, the stage stays
    // where the mark was made.
    if (hooks.doMarkingCap(false)) {
        Aptp(oldMarkPos.h, oldMarkPos.v);
        // Taking the new position here keeps the timer from seeing the return as a jog; the text
        // is rewritten at the next real move.
        nowPos = getRealPos();
        at(kBadMarkPenOffset).title = badMarkText("Clear pen offset");
    }
}

// Has two roles. With Measure on, it adds the jogged distance to the offset and ends measuring;
// with Measure off, it zeroes the offset and starts measuring from the current position, so that a
// second press takes the whole jog as the offset.
void BadMarkSet::penOffsetButton() {
    const LongPoint p = getRealPos();
    if (at(kBadMarkMeasure).state != 0) {
        // The operator has jogged the camera onto the mark made from the remembered position.
        penOff.h += oldMarkPos.h - p.h;
        penOff.v += oldMarkPos.v - p.v;
        at(kBadMarkMeasure).state = 0;
        at(kBadMarkPenOffset).title = badMarkText("STR130_16");
    } else {
        at(kBadMarkMeasure).state = 1;
        penOff = {0, 0};
        oldMarkPos = p;
    }
    dispNowPos(oldMarkPos);
}

// Line marking needs an area, so a count other than 0 is taken back to "0" with a beep and a
// message until both corners are set. Text that is not a number reads as 0 and passes.
void BadMarkSet::checkNgCount() {
    if (std::atol(at(kBadMarkNgCount).title.c_str()) == 0 || cornersSet()) return;
    at(kBadMarkNgCount).title = "0";
    SysBeep(1);
    hooks::Hooks<model::PackHooks>::get().drawMsgAtSize(kBadMarkCornerWarning, 12);
}

// The only place where the panel's edits are stored; after Cancel or the close box the next setUp
// reads the old values again.
void BadMarkSet::okJob() {
    myConfig[kConfigBadMarkWay] = SInt32(markingWay);
    myConfig[kConfigBadMarkEdges] = SInt32(markingNLine);
    myConfig[kConfigBadMarkLeft] = conerRect.left;
    myConfig[kConfigBadMarkTop] = conerRect.top;
    myConfig[kConfigBadMarkRight] = conerRect.right;
    myConfig[kConfigBadMarkBottom] = conerRect.bottom;
    prefs::write<SInt32>(kPrefBadMarkPenOffsetH, penOff.h);
    prefs::write<SInt32>(kPrefBadMarkPenOffsetV, penOff.v);
    const SInt32 wait = str2RobLong(at(kBadMarkPenWait).title.c_str());
    // The unsigned comparison checks both ends at once: -1 turns into 4294967295 and is refused
    // like any value above the maximum. A refused wait leaves the stored one as it was.
    if (std::uint32_t(wait) <= std::uint32_t(kBadMarkPenWaitMax)) {
        penWait = wait;
        prefs::write<SInt32>(kPrefBadMarkPenWait, wait);
    }
    prefs::write<SInt32>(kPrefBadMarkOption25, gContType == 2 ? at(kBadMarkOption25).state : 0);
    penHome =
        LongPoint{str2RobLong(at(kBadMarkHomeH).title.c_str()), str2RobLong(at(kBadMarkHomeV).title.c_str())};
    prefs::write<SInt32>(kPrefBadMarkPenHomeH, penHome.h);
    prefs::write<SInt32>(kPrefBadMarkPenHomeV, penHome.v);
    prefs::write<SInt32>(kPrefBadMarkLineNgCount, SInt32(std::atol(at(kBadMarkNgCount).title.c_str())));
    prefs::write<SInt32>(kPrefBadMarkOption26, at(kBadMarkOption26).state);
    myConfig[kConfigBadMarkEntry42] = 0;
    // Both counters go up so that the changed configuration and preferences can be noticed.
    ++upedconfig;
    prefs::write<SInt32>(kPrefUpdateFlag, prefs::read<SInt32>(kPrefUpdateFlag) + 1);
}

// Common to OK, Cancel and the close box. The thread must stop before the list is freed, since it
// runs on that list. It does not notify; the callers do so afterwards.
void BadMarkSet::close() {
    auto& hooks = badMarkSetHooks();
    if (nowMarking) stopTestMarking();
    if (ngList) hooks.disposeBadNGListPtr(ngList);
    ngList = nullptr;
    done = 1;
    visible_ = false;
    timer_ = false;
}

void BadMarkSet::closeBox() {
    close();
    notify();
}

void BadMarkSet::myAction(short tag) {
    switch (tag) {
    case kBadMarkOK:
        okJob();
        close();
        break;
    case kBadMarkCancel:
        close();
        break;
    case kBadMarkNoMarking:
        markingWay = 0;
        updateRadioButton();
        break;
    case kBadMarkDots:
        // Toggles only its own bit, so the other kind of marking is kept: 2 becomes 3, and a
        // second click makes it 2 again.
        markingWay ^= 1;
        updateRadioButton();
        break;
    case kBadMarkLines:
        // Lines can be switched only with both corners set. A refused click leaves the way alone,
        // and the update below sets the check box from the way again.
        if (cornersSet()) {
            markingWay ^= 2;
        } else {
            at(kBadMarkWarning).shown = true;
        }
        updateRadioButton();
        break;
    case kBadMarkCorner1:
    case kBadMarkCorner2: {
        const LongPoint p = getRealPos();
        if (tag == kBadMarkCorner1) {
            conerRect.left = p.h;
            conerRect.top = p.v;
        } else {
            conerRect.right = p.h;
            conerRect.bottom = p.v;
        }
        showCorners();
        break;
    }
    case kBadMarkTest:
        if (nowMarking)
            stopTestMarking();
        else
            startTestMarking();
        break;
    case kBadMarkMeasure:
        if (at(tag).state == 0) {
            // Set before the call, so that position updates after the mark already show the
            // distance from oldMarkPos.
            at(tag).state = 1;
            measurePenOffset();
        } else {
            SysBeep(1);
            // Breaks measuring off: the offset keeps its value and the text returns to the
            // absolute position.
            at(tag).state = 0;
            at(kBadMarkPenOffset).title = badMarkText("STR130_16");
            dispNowPos(oldMarkPos);
        }
        break;
    case kBadMarkPenOffset:
        penOffsetButton();
        break;
    case kBadMarkSize:
        height_ = height_ == winHeight ? maxHeight_ : winHeight;
        break;
    case kBadMarkNgCount:
        checkNgCount();
        break;
    case kBadMarkClearLines:
        // Drops only the line bit, so 3 becomes 1 and dot marking goes on; with the corners
        // zeroed, lines cannot be chosen again until both are set.
        markingWay &= ~2L;
        conerRect = LongRect{0, 0, 0, 0};
        showCorners();
        updateRadioButton();
        break;
    case kBadMarkGoHome:
        movePenHomePosition(nullptr);
        break;
    case kBadMarkOption25:
    case kBadMarkOption26:
        at(tag).state = at(tag).state ? 0 : 1;
        break;
    default:
        // Tags without an action, such as the pen wait and pen home fields, change nothing here
        // and raise no notification; okJob reads their texts.
        return;
    }
    notify();
}

// Toggles the edges under the click, two at once near a corner. False means that no edge was hit
// and nothing changed.
bool BadMarkSet::previewMouseDown(Point where) {
    const Rect view = badMarkSetFrame(kBadMarkPreview);
    const long hits = badMarkPreviewHits(short(view.right - view.left), short(view.bottom - view.top), where);
    if (hits == 0) return false;
    markingNLine ^= hits;
    notify();
    return true;
}

// Follows the stage and drives the test. The position text is rewritten only after a move; then
// the cooperative threads get one step per call, and once the end flag is set the thread, the cap
// and the button are put back. The NG list is kept, so the test can be run again.
void BadMarkSet::timerLoop() {
    if (!visible_ || !timer_) return;
    const LongPoint p = getRealPos();
    if (p.h != nowPos.h || p.v != nowPos.v) dispNowPos(oldMarkPos);
    if (!nowMarking) return;
    threads::stepCooperativeThreads();
    if (qd::gThreadEnd == 0) return;
    disposeThread(&thread);
    badMarkSetHooks().doMarkingCap(false);
    nowMarking = 0;
    at(kBadMarkTest).enabled = true;
    at(kBadMarkTest).state = 0;
    notify();
}

// The listener is removed first, so that closing does not call into a window that may be going
// away as well. The global pointer is cleared after the object is destroyed; without a panel both
// steps change nothing.
void disposeBadMarkSet() {
    // A test marking still running stops before its list goes.
    if (gBadMarkSet) {
        gBadMarkSet->changed = nullptr;
        gBadMarkSet->closeBox();
    }
    badMarkSetOwner().reset();
    gBadMarkSet = nullptr;
}

// The panel object is made once and reused at later openings. It is set up before the window is
// shown, so the window finds its state ready; when no window appears, closeBox frees the list that
// setUp may have fetched and stops the timer.
Boolean Open_BadMarkSet() {
    if (!gBadMarkSet) {
        badMarkSetOwner() = std::make_unique<BadMarkSet>();
        gBadMarkSet = badMarkSetOwner().get();
    }
    gBadMarkSet->setUp();
    if (hooks::Hooks<BadMarkSetWindowHooks>::get().showBadMarkSetWindow()) return true;
    gBadMarkSet->closeBox();
    return false;
}

} // namespace q7n::machine
