// The lot control core.
#include "checks/led/lot_control.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "checks/led/lot_hooks.h"
#include "files/program_file.h"
#include "machine/controller_events.h"
#include "machine/loader_channel.h"
#include "machine/run_flag.h"
#include "model/objects/obj_lists.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/stamps/pack_judge.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/system/system_info.h"
#include "platform/toolbox/file_manager.h"
#include "platform/ui/alert_panels.h"
#include "review/side_camera.h"

// Counts the NG results of each inspected board into a lot, warns when limits are reached and ends
// the lot by hand or by board count. A shared controller keeps limits in one store and the running
// lot in another, and the free functions at the end pass calls to it after a preference test. For
// each board checkNumberOfNG adds to the totals and, in automatic mode, may call lotEnd. An
// automatic lotEnd leaves the counters standing, and autoLotEndAction clears them later; a manual
// one clears them itself. Window, title and machine reactions go through the hook bag.
Q7N_HOOK_BAG(q7n::led::LotControlHooks);

namespace q7n::led {

namespace {

// Unix time of 1 January 2001 00:00 UTC.
constexpr double kUnixTo2001 = 978'307'200.0;
// Placeholder for "no data file": openStores writes it as a default and getDataFileName treats it
// as no name.
constexpr const char* kNoFile = "-----";

// Ties one NG category to its store keys: total is read from and written to state_, the two limits
// come from setting_. The key spellings are what the files hold, so changing one would orphan the
// values already saved.
struct Category {
    const char* total;
    const char* pcbLimit;
    const char* lotLimit;
    // Doubles as the localisation key and as the text shown when no translation exists.
    const char* message;
};

// The eight NG categories in the order every check and message takes them.
constexpr std::array<Category, 8> kCategories{{
    {"totalReginLeakAtLOT", "limitOfReginLeakAtPCB", "limitOfReginLeakAtLOT", "resin leak NG is over"},
    {"totalBubbleAtLOT", "limitOfBubbleAtPCB", "limitOfBubbleAtLOT", "air bubble NG is over"},
    {"totalNoLEDAtLOT", "limitOfNoLEDAtPCB", "limitOfNoLEDAtLOT", "LED is not found"},
    {"totalCrackAtLOT", "limitOfCrackAtPCB", "limitOfCrackAtLOT", "crack NG is over"},
    {"totalReginAdhesionLOT", "limitOfReginAdhesionAtPCB", "limitOfReginAdhesionAtLOT",
     "resin adhesion NG is over"},
    {"totalLackAtLOT", "limitOfLackAtPCB", "limitOfLackAtLOT", "lack NG is over"},
    {"totalLegNGAtLOT", "limitOfLegNGAtPCB", "limitOfLegNGAtLOT", "Leg NG is over"},
    {"totalDustAtLOT", "limitOfDustAtPCB", "limitOfDustAtLOT", "dust NG is over"},
}};
// Indices into kCategories and into the board counters, so the order must match the table.
// openStores also relies on kNoLED being the first category after resin leak and bubble.
enum { kResinLeak, kBubble, kNoLED, kCrack, kAdhesion, kLack, kLeg, kDust };

// Falls back to the key itself, so a missing translation still gives readable English.
std::string localized(const char* key) {
    if (auto s = q7n::res::localizedString(key)) return *s;
    return key;
}

void alertOK(const std::string& text) {
    Alert(text.c_str(), "OK", "", "", "");
}

// Nothing is cached here: both preferences are read again on each call.
bool active() {
    return prefs::read<UInt8>(kPrefCustomisation) == 3 &&
           (prefs::read<UInt32>(kPrefCustomerOptions) & kCustomerLotControl) != 0;
}

// The holder is a function static, so it exists before its first use whatever the initialisation
// order of other files.
std::unique_ptr<TRXLWController>& shared() {
    static std::unique_ptr<TRXLWController> controller;
    return controller;
}

// Bytes of the UTF-8 text that fit in `room` bytes without cutting a character.
std::size_t fitUTF8(std::string_view text, std::size_t room) {
    // Beyond saving work, this return guarantees that text[room] exists for the loop below. That
    // loop steps back while the first byte left out is a continuation byte. With room 4 and the
    // bytes 61 62 63 C3 A9, n starts at 4 on A9, moves to 3 on C3 and stops, so the two-byte
    // character is dropped whole.
    if (text.size() <= room) return text.size();
    std::size_t n = room;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return n;
}

} // namespace

void copyTextField(std::string_view text, char* field, std::size_t size) {
    // Size 0 has to leave here, as size - 1 would wrap to a huge room.
    if (!field || size == 0) return;
    const std::size_t n = fitUTF8(text, size - 1);
    std::memcpy(field, text.data(), n);
    // n is at most size - 1, so at least one zero byte ends the string, and no rest of a longer
    // earlier text remains.
    std::memset(field + n, 0, size - n);
}

// Microseconds become seconds before the epoch shift: a wall clock of 978,307,260,000,000 gives
// 60.0.
double absoluteTimeNow() {
    return double(time::clock().wallMicros()) / 1e6 - kUnixTo2001;
}

// The constructor is private, which rules out std::make_unique. The pointer is set only after
// openStores has finished, so nothing called from there may ask for defaultObject again.
TRXLWController& TRXLWController::defaultObject() {
    auto& c = shared();
    if (!c) c.reset(new TRXLWController());
    return *c;
}

// References obtained earlier from defaultObject dangle after this call.
void TRXLWController::discard() {
    shared().reset();
}

TRXLWController::TRXLWController() {
    openStores();
}

// Loads settings before state, because the state takes its default board number from them. Without
// a base folder both stores are loaded with an empty path; a folder that cannot be made is only
// logged.
void TRXLWController::openStores() {
    std::filesystem::path folder;
    if (auto base = pathOfVelkora_AOI()) {
        folder = *base / "TRXLW";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) DebugPrintfWithTime("lot control: cannot make %s", folder.string().c_str());
    }

    // Settings: defaults for what is missing.
    setting_.load(folder.empty() ? std::filesystem::path() : folder / "Setting.plist");
    // Collects whether any default was filled in, so an already complete file is not rewritten.
    bool added = false;
    if (setting_.hasDictionary() && setting_.empty()) {
        for (const char* k :
             {"limitOfReginLeakAtPCB", "limitOfBubbleAtPCB", "limitOfReginLeakAtLOT", "limitOfBubbleAtLOT"})
            setting_.setValue(k, plist::Value(0));
        setting_.setValue("displayAlertAtPCB", plist::Value(true));
        added = true;
    }
    if (setting_.hasDictionary()) {
        if (!setting_.has("defaultLotEndNumberOfPCB")) {
            setting_.setValue("defaultLotEndNumberOfPCB", plist::Value(40));
            added = true;
        }
        if (!setting_.has("InspectionWatingTime")) {
            setting_.setValue("InspectionWatingTime", plist::Value(30));
            added = true;
        }
        // A missing version resets both limits of the six categories from kNoLED on to 0, even if
        // the file held values for them. A limit of 0 switches its check off.
        if (!setting_.has("PreferenceVersion")) {
            setting_.setValue("PreferenceVersion", plist::Value(2));
            for (std::size_t i = kNoLED; i < kCategories.size(); ++i) {
                setting_.setValue(kCategories[i].pcbLimit, plist::Value(0));
                setting_.setValue(kCategories[i].lotLimit, plist::Value(0));
            }
            added = true;
        }
        if (!setting_.has("trxlw_fileArray")) {
            setting_.setValue("trxlw_fileArray", plist::Value(plist::Array{plist::Value(kNoFile)}));
            added = true;
        }
        if (added) setting_.write();
    }

    // State: a new file starts with no lot open; a waiting time never survives a restart.
    state_.load(folder.empty() ? std::filesystem::path() : folder / "State.plist");
    if (state_.hasDictionary()) {
        bool changed = false;
        if (state_.empty()) {
            state_.setValue("stateLotEnd", plist::Value(true));
            changed = true;
        }
        // Runs for a new file and for an existing one that lacks the key; lotEnd is later
        // triggered by this number.
        if (!state_.has("trxlw_lotEndNumberOfPCB")) {
            if (const plist::Value* v = setting_.value("defaultLotEndNumberOfPCB"))
                state_.setValue("trxlw_lotEndNumberOfPCB", *v);
            changed = true;
        }
        if (!state_.has("trxlw_fileName")) {
            state_.setValue("trxlw_fileName", plist::Value(kNoFile));
            changed = true;
        }
        if (state_.has("nextInspectionTime")) {
            state_.remove("nextInspectionTime");
            changed = true;
        }
        if (changed) state_.write();
    }
}

bool TRXLWController::canStartInspection() const {
    return state_.boolean("stateLotStart");
}

// Takes the finished board into the lot. The order matters: deadline, rejection test, counting,
// saving, alerts, and the automatic lot end last, when the totals already include this board.
void TRXLWController::checkNumberOfNG() {
    const bool autoEnd = state_.boolean("trxlw_autoLotEnd");
    // The deadline is set before the rejection test below, so a board that is not counted still
    // restarts the wait. At time 1000 with a wait of 30 it becomes 1030.
    const std::int64_t wait = setting_.integer("InspectionWatingTime");
    if (autoEnd && wait != 0)
        state_.setValue("nextInspectionTime", plist::Value(absoluteTimeNow() + double(wait)));

    const bool plate = TRXLW_isDPPlateInspection();
    std::array<std::uint32_t, 8> board{};
    // A separate pass before counting: a failed marker or code may come late in the list, and by
    // then no total may have been touched. Hidden objects are ignored in both passes.
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        const UInt32 flags = (**o).flags;
        if ((flags & kObjFlagNG) == 0 || (flags & kObjFlagHidden) != 0) continue;
        const SInt16 kind = (**o).kind;
        // A board whose marker, code or code pack failed is not a board of the lot.
        if (kind == kKindMarker1 || kind == kKindMarker2 || kind == kKindMarker3) return;
        if (isBarcodeType(kind) != 0) return;
        if (kind == kKindPACK && q7n::obj::get<SInt16>(o, kObjBarcodePack) != 0) return;
    }
    for (OBJ** o = getHeadObj(); o; o = q7n::obj::next(o)) {
        const UInt32 flags = (**o).flags;
        if ((flags & kObjFlagNG) == 0 || (flags & kObjFlagHidden) != 0) continue;
        const SInt16 kind = (**o).kind;
        if (!plate) {
            if (kind == kKindLEDPackage) board[kBubble] += 1;
            // An object of this kind can add more than one, unlike an LED package, which adds one.
            if (kind == kKindV45C) board[kResinLeak] += std::uint32_t(::Review_CountOfNGBySymbol(o));
        } else if (kind == kKindLEDPackage) {
            // One package may raise several categories, but each by one at most. Bits 0x70
            // (liquid, lack and lack2) add 1 to kAdhesion and 1 to kLack, because the two lack
            // bits are tested together. Resin leak and bubble stay 0 in this mode.
            const UInt16 bits = q7n::obj::get<UInt16>(o, kObjLedResultBits);
            board[kNoLED] += (bits & kLedNotFound) ? 1 : 0;
            board[kCrack] += (bits & kLedCrack) ? 1 : 0;
            board[kAdhesion] += (bits & kLedLiquid) ? 1 : 0;
            board[kLack] += (bits & (kLedLack | kLedLack2)) ? 1 : 0;
            board[kLeg] += (bits & (kLedLeg | kLedLeg2)) ? 1 : 0;
            board[kDust] += (bits & kLedDust) ? 1 : 0;
        }
    }

    for (std::size_t i = 0; i < kCategories.size(); ++i)
        if (board[i] != 0)
            state_.setValue(kCategories[i].total,
                            plist::Value(std::int64_t(state_.count(kCategories[i].total) + board[i])));
    // Includes the current board; the same value is compared with the lot size at the end.
    const std::uint32_t boards = state_.count("numberOfPCB") + 1;
    state_.setValue("numberOfPCB", plist::Value(std::int64_t(boards)));
    lotControlHooks().updateLotEndTitle();
    state_.write();

    if (setting_.boolean("displayAlertAtPCB")) {
        std::string text;
        for (std::size_t i = 0; i < kCategories.size(); ++i) {
            // The limit itself already counts as reached: limit 3 warns at 3 NGs, and limit 0
            // never warns.
            const std::uint32_t limit = setting_.count(kCategories[i].pcbLimit);
            if (board[i] != 0 && limit != 0 && limit <= board[i])
                text += localized(kCategories[i].message) + "\n";
        }
        // All exceeded categories share one alert, so the operator confirms once per board.
        if (!text.empty()) alertOK(text);
    }

    // With an end number of 40, the fortieth counted board ends the lot, without the confirmation.
    if (autoEnd && boards >= state_.count("trxlw_lotEndNumberOfPCB")) lotEnd(false);
}

// Same rule as the board alert, but on lot totals and with the number shown, such as "crack NG is
// over 12". It must run before clearLotCounter, which zeroes these totals.
void TRXLWController::checkTotalNumberOfNG() {
    std::string text;
    for (const Category& c : kCategories) {
        const std::uint32_t total = state_.count(c.total);
        const std::uint32_t limit = setting_.count(c.lotLimit);
        if (total != 0 && limit != 0 && limit <= total) {
            char line[256];
            std::snprintf(line, sizeof line, "%s %ld\n", localized(c.message).c_str(), long(total));
            text += line;
        }
    }
    if (!text.empty()) alertOK(text);
}

void TRXLWController::sendLotEndToLoader() {
    // Inline type 0 sends no frame.
    if (GetVelkoraInlineType() != 0) q7n::machine::sendLoaderFrame(kLoaderFrameLotEnd);
}

// Manual mode refuses while the machine runs; automatic mode goes on, since it stops the machine
// itself. The result is true only when the lot-end window was shown and returned 1.
bool TRXLWController::lotEnd(bool fromButton) {
    const bool autoEnd = state_.boolean("trxlw_autoLotEnd");
    auto& up = lotControlHooks();
    if (!autoEnd && gNowRun != 0) {
        state_.setValue("stateLotEnd", plist::Value(false));
        return false;
    }
    if (fromButton) {
        const std::string cancel = localized("Cancel");
        if (Caution("Lot is ended. Are you sure?", "OK", cancel.c_str(), "", "") != 1) {
            // Both refusals put stateLotEnd back to false, so the state does not claim an ended
            // lot.
            state_.setValue("stateLotEnd", plist::Value(false));
            return false;
        }
    }
    if (!autoEnd) checkTotalNumberOfNG();
    bool answer = false;
    // A lot without boards skips the window, and the answer stays false.
    if (state_.count("numberOfPCB") != 0) {
        // The loader is told before the machine stops, and removeMachine follows only once the
        // window has returned.
        if (autoEnd) {
            sendLotEndToLoader();
            stopMachine();
        }
        answer = up.runLotEndWindow() == 1;
        if (autoEnd) removeMachine();
    }
    if (autoEnd) {
        // The counters are kept here: autoLotEndAction needs numberOfPCB still at the end number
        // to recognise the finished lot.
        checkTotalNumberOfNG();
    } else {
        clearLotCounter();
        up.TRXLW_LotEnd(answer ? 1 : 0);
    }
    return answer;
}

// Second half of the automatic lot end. Clearing sets numberOfPCB to 0, so with a non-zero end
// number a repeated call does nothing.
void TRXLWController::autoLotEndAction() {
    if (state_.boolean("trxlw_autoLotEnd") &&
        state_.count("numberOfPCB") >= state_.count("trxlw_lotEndNumberOfPCB")) {
        clearLotCounter();
        lotControlHooks().TRXLW_LotEnd(1);
    }
}

void TRXLWController::clearLotCounter() {
    // These keys must go before setLotNo and setOperationNo below, which then find no text and
    // blank the lot field and the user name.
    for (const char* k : {"trxlw_productNo", "trxlw_lotNo", "trxlw_operatorNo", "trxlw_enableProductNo"})
        state_.remove(k);
    for (const Category& c : kCategories) state_.setValue(c.total, plist::Value(0));
    state_.setValue("numberOfPCB", plist::Value(0));
    if (const plist::Value* v = setting_.value("defaultLotEndNumberOfPCB"))
        state_.setValue("trxlw_lotEndNumberOfPCB", *v);
    setLotNo();
    setOperationNo();
    state_.setValue("stateLotEnd", plist::Value(true));
    state_.setValue("stateLotStart", plist::Value(false));
    // Without a deadline, inspectionStartTimeout stays quiet until another board sets one.
    state_.remove("nextInspectionTime");
    lotControlHooks().updateLotEndTitle();
    state_.write();
}

// Leaves the lot, product and operator numbers alone, and saves the open lot before the hook is
// told.
void TRXLWController::lotStart() {
    for (const Category& c : kCategories) state_.setValue(c.total, plist::Value(0));
    state_.setValue("numberOfPCB", plist::Value(0));
    state_.setValue("stateLotStart", plist::Value(true));
    state_.setValue("stateLotEnd", plist::Value(false));
    state_.write();
    lotControlHooks().TRXLW_LotStart();
}

bool TRXLWController::inspectionStartTimeout() {
    if (!state_.boolean("trxlw_autoLotEnd") || !state_.has("nextInspectionTime")) return false;
    // The deadline must be strictly past: for 1030, a clock of 1030.0 answers false and 1030.5
    // fires.
    if (!(state_.real("nextInspectionTime") < absoluteTimeNow())) return false;
    sendLotEndToLoader();
    alertOK(localized("Inspection was not started at uniformity time"));
    // Removing the deadline makes the alert fire once per wait. No write is needed, since
    // openStores drops the key on loading anyway.
    state_.remove("nextInspectionTime");
    return true;
}

// On false the buffer is left untouched, so callers must test the answer before reading it.
bool TRXLWController::getDataFileName(char* buffer, std::size_t size) const {
    auto name = state_.string("trxlw_fileName");
    if (!name || *name == kNoFile || !buffer || size == 0) return false;
    copyTextField(*name, buffer, size);
    return true;
}

void TRXLWController::setLotNo() {
    const std::string lot = state_.string("trxlw_lotNo").value_or("");
    // The field is 32 bytes with its terminator, so at most 31 bytes of the lot number arrive.
    copyTextField(lot, reinterpret_cast<char*>(myConfig) + kConfigLotText, 32);
    lotControlHooks().invalgMainRect();
}

void TRXLWController::setOperationNo() {
    const std::string op = state_.string("trxlw_operatorNo").value_or("");
    // The size comes from sizeof, which holds only while gLoginUserName is declared as an array.
    copyTextField(op, gLoginUserName, sizeof gLoginUserName);
    lotControlHooks().invalgMainRect();
}

// Without a current program the key is removed rather than set to an empty name. This method does
// not write the file itself.
void TRXLWController::setProgramName() {
    // The current program's full path, for its file name.
    const auto path = gFs.name[0] != 0 ? q7n::fm::pathOf(gFs) : std::nullopt;
    const std::string name = path ? path->filename().string() : std::string();
    if (name.empty())
        state_.remove("trxlw_programName");
    else
        state_.setValue("trxlw_programName", plist::Value(name));
}

} // namespace q7n::led

using q7n::led::TRXLWController;

Boolean TRXLW_isEnableLotControl() {
    return q7n::led::active();
}

// Tests its own option bit and not the lot-control bit, so it can be true while the lot control is
// inactive.
Boolean TRXLW_isDPPlateInspection() {
    return q7n::prefs::read<UInt8>(q7n::led::kPrefCustomisation) == 3 &&
           (q7n::prefs::read<UInt32>(q7n::led::kPrefCustomerOptions) & q7n::led::kCustomerDPPlate) != 0;
}

void TRXLW_openLotControlWindow() {
    if (!q7n::led::active()) return;
    TRXLWController& c = TRXLWController::defaultObject();
    q7n::led::lotControlHooks().showWindow();
    // An open lot, perhaps reloaded from the state file, gets its numbers put back into the
    // configuration and the user name.
    if (c.canStartInspection()) {
        c.setLotNo();
        c.setOperationNo();
    }
}

// With force the window closes even if the preferences no longer enable the lot control. The
// controller is not created for this.
void TRXLW_closeLotControlWindow(UInt8 force) {
    if (!force && !q7n::led::active()) return;
    auto& up = q7n::led::lotControlHooks();
    if (up.windowVisible()) up.hideWindow();
}

Boolean TRXLW_canInspectionStart() {
    // Inactive means true here, unlike the other queries: without lot control, no open lot is
    // required to inspect.
    if (!q7n::led::active()) return true;
    return TRXLWController::defaultObject().canStartInspection();
}

void TRXLW_checkNumberOfNG() {
    if (q7n::led::active()) TRXLWController::defaultObject().checkNumberOfNG();
}

void TRXLW_SetLotAndOperatorNo() {
    if (!q7n::led::active()) return;
    TRXLWController& c = TRXLWController::defaultObject();
    // With no lot open, the present lot text and user name are kept instead of being blanked.
    if (!c.canStartInspection()) return;
    c.setLotNo();
    c.setOperationNo();
}

Boolean TRXLW_inspectionStartTimeout() {
    if (!q7n::led::active()) return false;
    return TRXLWController::defaultObject().inspectionStartTimeout();
}

Boolean TRXLW_getDataFileName(char* buffer) {
    if (!q7n::led::active()) return false;
    // The 256 is the buffer size callers must provide; the copy zero-fills all of it.
    return TRXLWController::defaultObject().getDataFileName(buffer, 256);
}

void TRXLW_AutoLotEndAction() {
    if (q7n::led::active()) TRXLWController::defaultObject().autoLotEndAction();
}
