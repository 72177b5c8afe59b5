/*
 * Turns the panel's button tags into extra-axis commands and keeps the values and texts the panel
 * shows. Selecting a kind looks for its registered axis, or asks the board whether the kind may be
 * fitted, and so sets the axis number that later actions use. Actions take their operands from the
 * keyed values, go through the axis object when one is registered for that number and otherwise
 * straight to the unit, then notify the window. An aging run is a repeating timer whose steps each
 * make one blocking move, so a flag guards against re-entry.
 */
#include "machine/extra_axis_window.h"

#include <cstdio>

#include "files/variation_menu.h"
#include "machine/board_parameters.h"
#include "machine/controller_identity.h"
#include "machine/extra_axis_unit.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"

namespace q7n::machine {

// Fields are initial value and key pairs, and refresh tag 0 means the row has no refresh. Tags 4
// and 5 are also sent to the unit as the command number, so they can't be renumbered freely.
const std::array<ExtraAxisCommandRow, 6> button_table = {{
    {"Origin", 1, nullptr, 0, nullptr, 0, 0},
    {"Iptp", 2, "Iptp", 200, nullptr, 0, 0},
    {"Aptp", 3, "Aptp", 1500, nullptr, 0, 0},
    {"Set Speed", 4, "Speed", 1000, "Acce", 200, 41},
    {"Set Orign Speed", 5, "OriginSpeed", 800, "Detect", 200, 51},
    {"Aging", 7, "AgingNum", 10, nullptr, 0, 0},
}};

namespace {

constexpr double kAxisMoveSeconds = 3.0;
constexpr double kAgingIntervalSeconds = 0.1;
constexpr double kSelfCloseSeconds = 0.001;
constexpr int kExtraAxisRefreshSpeedTag = 41;
constexpr int kExtraAxisRefreshOriginTag = 51;
// Board words that say whether the kinds may be fitted at all.
constexpr long kZAxisUsableBit = 1L << 14;
constexpr long kMarkingUsableBit = 1L << 0;

// A key without a localized text is shown as it stands.
std::string axisWindowText(const char* key) {
    return q7n::res::localizedString(key, "ePI04M").value_or(key);
}

int kindOfTag(int tag) {
    if (tag == kExtraAxisZTag) return kExtraAxisKindZ;
    if (tag == kExtraAxisMarkingTag) return kExtraAxisKindMarking;
    return 0;
}

} // namespace

// The rows supply the starting values, so a new row's keys are filled here without further code.
ePI04M::ePI04M() {
    for (const ExtraAxisCommandRow& row : button_table) {
        if (row.firstKey) values_[row.firstKey] = row.firstValue;
        if (row.secondKey) values_[row.secondKey] = row.secondValue;
    }
}

// A running aging timer owns a reference to this object, so what can still be pending here is
// mainly the close timer, which holds a weak one.
ePI04M::~ePI04M() {
    auto& loop = runloop::RunLoop::main();
    if (agingTimer_ != 0) loop.invalidate(agingTimer_);
    if (closeTimer_ != 0) loop.invalidate(closeTimer_);
}

// Ownership by a shared_ptr must exist before any action runs, because stopping or starting an
// aging run calls shared_from_this.
std::shared_ptr<ePI04M> ePI04M::create() {
    std::shared_ptr<ePI04M> self(new ePI04M());
    if (isMMCBSupportedEX())
        self->selectAxisWithTag(kExtraAxisZTag);
    else
        self->sheetWanted_ = true;
    return self;
}

// An unknown key reads as 0 and isn't inserted.
int ePI04M::value(const std::string& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? 0 : it->second;
}

void ePI04M::setValue(const std::string& key, int v) {
    values_[key] = v;
}

void ePI04M::notify() {
    if (changed) changed();
}

// The array is indexed by unit parameter number, so reading 3 values covers speed (1) and
// acceleration (2), and reading 5 covers the origin speeds (3 and 4). The slots are seeded with
// the current fields because a short reply leaves the slots it doesn't reach untouched.
void ePI04M::refreshSpeedFields(int tag) {
    int params[5] = {};
    if (tag == kExtraAxisRefreshSpeedTag) {
        params[kAxisParamSpeed] = value("Speed");
        params[kAxisParamAcceleration] = value("Acce");
        ePI04M_getAxisParameters(axisNo_, params, 3);
        values_["Speed"] = params[kAxisParamSpeed];
        values_["Acce"] = params[kAxisParamAcceleration];
    } else {
        params[kAxisParamOriginSpeed] = value("OriginSpeed");
        params[kAxisParamOriginDetectSpeed] = value("Detect");
        ePI04M_getAxisParameters(axisNo_, params, 5);
        values_["OriginSpeed"] = params[kAxisParamOriginSpeed];
        values_["Detect"] = params[kAxisParamOriginDetectSpeed];
    }
}

int ePI04M::findUnconfiguredAxis() {
    for (int axis = 0; axis <= kExtraAxisLastNumber; ++axis) {
        int kind = -1;
        // A failed read must not pass for a free axis: kind starts at -1 and the call has to
        // succeed as well as give 0.
        if (ePI04M_getParamAtIndex(axis, kAxisParamKind, &kind) && kind == 0) return axis;
    }
    return -1;
}

void ePI04M::selectAxisWithTag(int tag) {
    const int kind = kindOfTag(tag);
    if (kind == 0) return;
    kindTag_ = tag;
    // Without a registered axis of the kind, commands go to axis 0.
    axisNo_ = 0;
    bool cantUse = false;
    if (CAxis* axis = ePI04M_HasAxis(kind)) {
        axisNo_ = axis->axisNumber();
        detected_ = axisWindowText("detected");
        refreshSpeedFields(kExtraAxisRefreshSpeedTag);
        refreshSpeedFields(kExtraAxisRefreshOriginTag);
        addAxisShown_ = false;
    } else {
        // The board's words are consulted only when no axis is registered. For the Z axis, bit 14
        // (16384) of the word must be set; for the marking unit, bit 0.
        if (kind == kExtraAxisKindZ)
            cantUse = (GetMMCBValue(3, 20) & kZAxisUsableBit) == 0;
        else
            cantUse = (GetMMCBValue(2, 27) & kMarkingUsableBit) == 0;
        detected_ = axisWindowText(cantUse ? "can't use" : "not detected");
        addAxisShown_ = !cantUse;
    }
    enabled_ = !cantUse;
    if (addAxisShown_) {
        // This number is for the title only, for example "Add Axis(2)"; the add action searches
        // again. The search sends one blocking query per axis number until it finds a free one, up
        // to 64.
        const int free = findUnconfiguredAxis();
        if (free >= 0) {
            char title[32];
            std::snprintf(title, sizeof title, "Add Axis(%d)", free);
            addAxisTitle_ = title;
        }
    }
    notify();
}

bool ePI04M::itemActionWithTag(int tag) {
    const ExtraAxisCommandRow* row = nullptr;
    for (const ExtraAxisCommandRow& r : button_table)
        if (r.tag == tag) row = &r;
    const int first = row && row->firstKey ? value(row->firstKey) : 0;
    const int second = row && row->secondKey ? value(row->secondKey) : 0;
    // The lookup is by axis number, not by the chosen kind.
    CAxis* object = ePI04M_AxisObjOf(axisNo_);

    switch (tag) {
    case 1:
        if (object)
            object->Origin(kAxisMoveSeconds);
        else
            ePI04M_Origin(axisNo_, 1, kAxisMoveSeconds);
        break;
    // The object takes user units, the direct call pulses. With 200 pulses per turn and a travel
    // of 100, 200 units convert to 400 pulses, while the direct call sends 200. The object also
    // applies its own move time-out instead of the 3 seconds here.
    case 2:
        if (object)
            object->Iptp(first);
        else
            ePI04M_Iptp(axisNo_, first, kAxisMoveSeconds);
        break;
    case 3:
        if (object)
            object->Aptp(first);
        else
            ePI04M_Aptp(axisNo_, first, kAxisMoveSeconds);
        break;
    case 4:
    case 5:
        ePI04M_setParam2(axisNo_, tag, first, second);
        break;
    case 6:
        break;
    case 7:
        // The same button ends a run in progress; the axis then stays where it is, without an
        // origin return.
        if (agingRunning()) {
            stopAging();
            break;
        }
        // A count of 0 starts nothing. A negative one ends at the first step that runs.
        agingNum_ = first;
        if (agingNum_ != 0) {
            // The origin return comes first, so that the first step starts from a known position.
            itemActionWithTag(1);
            // The timer holds the controller, so the run outlives a closed panel.
            std::shared_ptr<ePI04M> self = shared_from_this();
            agingTimer_ = runloop::RunLoop::main().addTimer(kAgingIntervalSeconds, kAgingIntervalSeconds,
                                                            true, [self] { self->aging(); });
        }
        break;
    case kExtraAxisRefreshSpeedTag:
    case kExtraAxisRefreshOriginTag:
        refreshSpeedFields(tag);
        break;
    case kExtraAxisAddTag: {
        // The parameters are written before the axis is registered, and selecting the kind again
        // then picks up the new axis number and reads its speeds back.
        const int axis = findUnconfiguredAxis();
        if (axis < 0) break;
        int kind = 0;
        if (kindTag_ == kExtraAxisMarkingTag) {
            CMarkingUnit::writeInitialParam(axis);
            kind = kExtraAxisKindMarking;
        } else if (kindTag_ == kExtraAxisZTag) {
            CZAxis::writeInitialParam(axis);
            kind = kExtraAxisKindZ;
        }
        if (kind == 0) break;
        ePI04M_AddAxis(kind, axis);
        if (ePI04M_HasAxis(kind)) selectAxisWithTag(kindTag_);
        break;
    }
    default:
        return false;
    }
    notify();
    return true;
}

void ePI04M::stopAging() {
    if (agingTimer_ == 0) return;
    const runloop::TimerId timer = agingTimer_;
    // Cleared before the timer is removed, so agingRunning() is already false when the window is
    // notified.
    agingTimer_ = 0;
    // Removing the timer drops its hold on this controller: keep it alive until the step ends.
    std::shared_ptr<ePI04M> keep = shared_from_this();
    runloop::RunLoop::main().invalidate(timer);
    notify();
}

void ePI04M::aging() {
    // A move waits on the controller line, and that wait may run the main thread's timers: a step
    // that comes due meanwhile is skipped rather than sending a second move into the first.
    if (inAging_ || agingNum_ == 0) return;
    inAging_ = true;
    std::shared_ptr<ePI04M> keep = shared_from_this();
    // Each step makes one move, chosen by the unit's raw position: away from 0 it returns to 0, at
    // 0 it goes to the full stroke and uses up one count. Starting at 0 with a count of 2: up (1
    // left), down, up (0 left), then the run stops and the axis returns to its origin.
    if (CAxis* object = ePI04M_AxisObjOf(axisNo_)) {
        if (object->currentPosition(1) != 0) {
            object->Aptp(0);
        } else {
            object->Aptp(object->stroke());
            --agingNum_;
        }
        if (agingNum_ <= 0) {
            // The timer goes first, so no further step comes due during the blocking origin
            // return.
            stopAging();
            object->Origin(kAxisMoveSeconds);
        }
    } else {
        // Without a registered axis nothing moves and the count would never run out, so a run
        // left behind a closed panel would never end: the run ends here.
        DebugPrintfWithTime("[ePI04M] aging: no axis %d", axisNo_);
        stopAging();
    }
    // The main window's live view, refreshed once after each aging step.
    hooks::Hooks<files::VariationShellHooks>::get().refreshLiveView();
    inAging_ = false;
    notify();
}

void ePI04M::sheetEnded() {
    sheetWanted_ = false;
    // A close request already pending is kept rather than doubled.
    if (closeTimer_ != 0) return;
    std::weak_ptr<ePI04M> weak = weak_from_this();
    closeTimer_ = runloop::RunLoop::main().addTimer(0, kSelfCloseSeconds, false, [weak] {
        std::shared_ptr<ePI04M> self = weak.lock();
        if (!self) return;
        // The one-shot timer has fired, so its id is forgotten before the window is asked to
        // close.
        self->closeTimer_ = 0;
        if (self->closeWindow) self->closeWindow();
    });
}

// The aging timer is left running here; its later notifications find no callback and do nothing.
void ePI04M::released() {
    changed = nullptr;
    closeWindow = nullptr;
    if (closeTimer_ != 0) runloop::RunLoop::main().invalidate(closeTimer_);
    closeTimer_ = 0;
}

} // namespace q7n::machine
