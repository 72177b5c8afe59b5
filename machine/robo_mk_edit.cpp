// The robot marker editor (see robo_mk_edit.h).
//
// Invariants: savePrefers_ holds the whole preference record as it was when the editor opened,
// until the editor closes. The temporary marker object lives in a list of its own (tempHead_),
// never in a side's list, so that nothing saves or draws it as part of the program; it exists
// only between a step's start and its end, and the editor disposes of its own object only, never
// of an object the operator had selected.
#include "machine/robo_mk_edit.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "files/variation_menu.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/command_channel.h"
#include "machine/controller_identity.h"
#include "machine/linear_encoder.h"
#include "machine/machine_hooks.h"
#include "machine/marker_services.h"
#include "machine/stage_moves.h"
#include "model/objects/board_display.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_lists.h"
#include "model/settings/board_units.h"
#include "model/settings/prefers.h"
#include "model/settings/robot_marker_prefs.h"
#include "model/settings/settings_hooks.h"
#include "model/stamps/pack_hooks.h"
#include "platform/geometry/rotation.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/memory.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/command_buttons.h"

Q7N_HOOK_BAG(q7n::machine::RoboMKEditHooks)

namespace q7n::machine {

RoboMKEdit* gRoboMKEdit = nullptr;

namespace {

// The controller that keeps corner tables of its own and corrects its moves by them.
constexpr long kRoboMKTableController = 1;
// Flags of the stored marker object attributes: a filter object goes with the search; the 2x
// digital zoom.
constexpr UInt32 kRoboMKFilterOn = 0x1000;
constexpr UInt32 kRoboMKZoomFlag = kObjFlagZoomed;
// The lighting world of the markers of the machine capability report.
constexpr UInt8 kRoboMKCapabilityWorld = 3;
// Kind of the temporary marker object (a master marker).
constexpr SInt16 kRoboMKObjectKind = -1;
// The search square's margin to the live view's right and bottom edges.
constexpr short kRoboMKViewMargin = 20;
// Main window buttons: 1 the selection tool, 4 the last the editor disables, 7 the close.
constexpr short kRoboMKSelectButton = 1;
constexpr short kRoboMKLastLockedButton = 4;
constexpr short kRoboMKCloseButton = 7;

template <class T> T roboMKField(const MarkerRec& m, std::size_t offset) {
    T v;
    std::memcpy(&v, reinterpret_cast<const char*>(&m) + offset, sizeof v);
    return v;
}
template <class T> void setRoboMKField(MarkerRec& m, std::size_t offset, T value) {
    std::memcpy(reinterpret_cast<char*>(&m) + offset, &value, sizeof value);
}

SInt32 roboMKPref(std::size_t offset) {
    return q7n::prefs::read<SInt32>(offset);
}

MarkerRec storedRobotMarker(long n) {
    MarkerRec m{};
    const std::size_t at = robotMarkerOffset(int(n));
    if (gPreH && *gPreH && std::size_t(GetHandleSize(gPreH)) >= at + sizeof m)
        std::memcpy(&m, *gPreH + at, sizeof m);
    return m;
}

void storeRobotMarker(long n, const MarkerRec& m) {
    const std::size_t at = robotMarkerOffset(int(n));
    if (gPreH && *gPreH && std::size_t(GetHandleSize(gPreH)) >= at + sizeof m)
        std::memcpy(*gPreH + at, &m, sizeof m);
}

float cornerValue(std::size_t table, long n, int axis) {
    return q7n::prefs::read<float>(robotCornerOffset(table, int(n)) + 4 * std::size_t(axis));
}

void setCornerValue(std::size_t table, long n, int axis, float value) {
    q7n::prefs::write<float>(robotCornerOffset(table, int(n)) + 4 * std::size_t(axis), value);
}

bool zoomedView() {
    return gNowDZoom2 > 0;
}

void sendCornerTables() {
    q7n::hooks::Hooks<IdentificationHooks>::get().sendDistortionPrm();
}

void messageLine(const char* text) {
    q7n::model::boardDisplay::drawMsg(text);
}

// The live view's size as a rectangle at the origin: the pictures the search reads start there.
Rect liveViewBounds() {
    const Rect tv = roboMKEditHooks().liveViewRect();
    return Rect{0, 0, short(tv.bottom - tv.top), short(tv.right - tv.left)};
}

} // namespace

// The editor lives until the program ends; an object of a step still in work then goes with the
// process, as the other records do.
RoboMKEdit::~RoboMKEdit() = default;

void RoboMKEdit::enableNext(bool on) {
    nextEnabled_ = on;
    roboMKEditHooks().enableRoboMKNext(on);
}

bool RoboMKEdit::open_RoboMKEdit(OBJ** obj) {
    auto& h = roboMKEditHooks();
    if (open_) return h.showRoboMKEdit();
    // 1. The object and the whole record as they are.
    selobj_ = obj;
    savePrefers_.clear();
    if (gPreH && *gPreH)
        savePrefers_.assign(reinterpret_cast<const std::uint8_t*>(*gPreH),
                            reinterpret_cast<const std::uint8_t*>(*gPreH) + GetHandleSize(gPreH));
    open_ = true;
    // 2. Without a valid correction the four markers start afresh.
    if (roboMKPref(kPrefDistortionValid) == 0)
        q7n::hooks::Hooks<q7n::model::SettingsHooks>::get().iniRobotMarkers(kRobotMarkerCount);
    // 3. The editor's moves go uncorrected: a table controller loses its tables, the system its
    // own correction.
    if (getControlerType() == kRoboMKTableController) {
        sendToRobot("M654\r\n");
        sendToRobot("M655\r\n");
    } else {
        q7n::prefs::write<SInt32>(kPrefDistortionValid, 0);
    }
    // 4. The encoder would correct the positions the editor measures.
    linearEncoder(false);
    // 5. The main window's buttons as they were, the timer, the selection tool.
    saveOh_ = nullptr;
    saveMkp_ = nullptr;
    markerNumber_ = 0;
    offsetX_ = offsetY_ = 0;
    for (short n = 1; n <= kRoboMKButtonCount; ++n) {
        buttonHilite_[n - 1] = q7n::ui::getHilite(n);
        buttonEnabled_[n - 1] = h.buttonEnabled(n);
    }
    savedButtons_ = true;
    timer_ = true;
    q7n::ui::hiliteButton(kRoboMKSelectButton, 1);
    q7n::ui::hiliteButton(kRoboMKCloseButton, 0);
    // 6. Marker 0.
    step_ = 0;
    if (!NewDistortionCorrection()) {
        abandon();
        return false;
    }
    progress_ = 1;
    h.setRoboMKProgress(progress_);
    enableNext(!h.isOpenedMarkerEditVuzo());
    if (!h.showRoboMKEdit()) {
        abandon();
        return false;
    }
    return true;
}

bool RoboMKEdit::NewDistortionCorrection() {
    auto& h = roboMKEditHooks();
    const long n = step_;
    // 1. The stored marker, in work and not found yet.
    mk_ = storedRobotMarker(n);
    setRoboMKField<SInt16>(mk_, kMarkerType, 1);
    setRoboMKField<UInt8>(mk_, kMarkerFound, 0);
    // 2. The true corner moved by the offsets; the marker goes there.
    const float trueH = cornerValue(kPrefRobotNominal, n, 0) + float(offsetX_);
    const float trueV = cornerValue(kPrefRobotNominal, n, 1) + float(offsetY_);
    setCornerValue(kPrefRobotNominal, n, 0, trueH);
    setCornerValue(kPrefRobotNominal, n, 1, trueV);
    setRoboMKField<SInt32>(mk_, kMarkerX, SInt32(trueH));
    setRoboMKField<SInt32>(mk_, kMarkerY, SInt32(trueV));
    setRoboMKField<UInt32>(mk_, kMarkerFilterObj, 0);
    setRoboMKField<SInt32>(mk_, kMarkerDotCount, 0);
    saveHd_ = 0;
    offsetX_ = offsetY_ = 0;
    // 3. The operator's instruction.
    char text[512];
    messageLine(GetCStringsByKey("After marker adjustment, please push the NEXT button.", text));
    // 4. The marker's number; the selection and the current marker put aside.
    setRoboMKField<SInt32>(mk_, kMarkerResult, SInt32(n));
    saveOh_ = gSelObj;
    q7n::hooks::Hooks<q7n::files::VariationShellHooks>::get().selObj(nullptr);
    saveMkp_ = h.getMkp();
    h.setMkp(&mk_);
    // 5. The temporary marker object carrying a copy of the marker.
    bmh_ = NewHandleClear(kRoboMKObjectHandleSize);
    OBJ** obj = bmh_ ? newObj(&tempHead_) : nullptr;
    if (!obj) {
        if (bmh_) DisposeHandle(bmh_);
        bmh_ = nullptr;
        q7n::hooks::Hooks<q7n::files::VariationShellHooks>::get().selObj(saveOh_);
        h.setMkp(saveMkp_);
        return false;
    }
    gSelObjMem_ = obj;
    (**obj).kind = kRoboMKObjectKind;
    (**obj).moveX = roboMKField<SInt32>(mk_, kMarkerX);
    (**obj).moveY = roboMKField<SInt32>(mk_, kMarkerY);
    q7n::obj::setField(obj, kObjBlockMarker, bmh_);
    const bool zoomed = zoomedView();
    const long size = zoomed ? kRoboMKSearchSizeZoomed : kRoboMKSearchSize;
    // 6. A search square centred on the live view for a marker without one.
    const bool capability = h.capabilityReportMode();
    const Rect old = roboMKField<Rect>(mk_, kMarkerSearchRect);
    if (capability || old.right <= old.left || old.bottom <= old.top) {
        const long side = q7n::model::realToPixelZoom(size, zoomed ? 1 : 0);
        const Rect view = liveViewBounds();
        Rect r;
        r.left = short(view.right / 2 - side / 2);
        r.top = short(view.bottom / 2 - side / 2);
        r.right = short(std::min<long>(r.left + side, view.right - kRoboMKViewMargin));
        r.bottom = short(std::min<long>(r.top + side, view.bottom - kRoboMKViewMargin));
        setRoboMKField(mk_, kMarkerSearchRect, r);
        if (capability) (**obj).worldNo = kRoboMKCapabilityWorld;
    }
    // 7. The object shows the marker; the operator edits it as the selection.
    (**obj).rect = roboMKField<Rect>(mk_, kMarkerSearchRect);
    std::memcpy(*bmh_, &mk_, sizeof mk_);
    q7n::hooks::Hooks<q7n::files::VariationShellHooks>::get().selObj(obj);
    if (zoomed) (**obj).flags |= kObjFlagZoomed;
    markerNumber_ = n;
    hooks::Hooks<CameraKindHooks>::get().SwitchWorld((**obj).worldNo);
    h.setForNewMarkerCm(roboMKPref(kPrefRobotMarkerSize));
    h.updateMarker();
    if (n > 0) h.setMarkerEditCentring(false);
    // 8. The stage to the marker's true corner.
    Aptp(roboMKField<SInt32>(mk_, kMarkerX), roboMKField<SInt32>(mk_, kMarkerY));
    hooks::Hooks<ShellHooks>::get().disableMenu(true);
    return true;
}

void RoboMKEdit::disposeMarkerObject(OBJ** obj) {
    if (!obj) return;
    if (gSelObj == obj) q7n::hooks::Hooks<q7n::files::VariationShellHooks>::get().selObj(nullptr);
    if (tempHead_) clearObj(tempHead_);
    tempHead_ = nullptr;
    gSelObjMem_ = nullptr;
    bmh_ = nullptr;
}

bool RoboMKEdit::NewDistortionCorrection2() {
    auto& h = roboMKEditHooks();
    OBJ** obj = gSelObjMem_;
    if (!obj) return false;
    const long n = step_;
    // 1. The marker as the operator left it, with the object's rectangle as its search window.
    const Rect r = (**obj).rect;
    Handle bm = q7n::obj::blockMarker(obj);
    if (bm && *bm && std::size_t(GetHandleSize(bm)) >= sizeof(MarkerRec)) {
        MarkerRec edited;
        std::memcpy(&edited, *bm, sizeof edited);
        setRoboMKField(edited, kMarkerSearchRect, r);
        std::memcpy(*bm, &edited, sizeof edited);
        mk_ = edited;
    }
    setRoboMKField(mk_, kMarkerSearchRect, r);
    setRoboMKField<UInt32>(mk_, kMarkerFilterObj, saveHd_);
    // 2. The object's attributes kept for the searches to come; the object goes.
    const std::size_t at = robotPictureSettingsOffset(int(n));
    const UInt32 flags = (**obj).flags;
    q7n::prefs::write<SInt32>(at, SInt32(flags));
    q7n::prefs::write<SInt32>(at + 4, (**obj).filterParam62);
    q7n::prefs::write<SInt32>(at + 8, (**obj).filterParam68);
    q7n::prefs::write<SInt32>(at + 12, (**obj).filterParam72);
    q7n::prefs::write<SInt32>(at + 16, (**obj).filterFlags);
    disposeMarkerObject(obj);
    q7n::hooks::Hooks<q7n::files::VariationShellHooks>::get().selObj(saveOh_);
    h.setMkp(saveMkp_);
    h.updateMarker();
    h.doUpdate(nullptr);
    h.setForNewMarkerCm(roboMKPref(kPrefNewMarkerSize));
    // 3. A filter object with those attributes goes with the search; the zoom as taught.
    OBJ** companionHead = nullptr;
    if (flags & kRoboMKFilterOn) {
        if (OBJ** c = newObj(&companionHead)) {
            (**c).kind = kRoboMKObjectKind;
            (**c).flags = flags;
            (**c).filterParam62 = q7n::prefs::read<SInt32>(at + 4);
            (**c).filterParam68 = SInt16(q7n::prefs::read<SInt32>(at + 8));
            (**c).filterParam72 = SInt16(q7n::prefs::read<SInt32>(at + 12));
            (**c).filterFlags = SInt16(q7n::prefs::read<SInt32>(at + 16));
            setRoboMKField<UInt32>(mk_, kMarkerFilterObj, HandleToId(reinterpret_cast<Handle>(c)));
        }
    }
    q7n::hooks::Hooks<q7n::model::PackHooks>::get().DZoom2((flags & kRoboMKZoomFlag) ? 1 : 0);
    // 4. The search, with the search setting word the editor wants for its duration.
    const SInt32 setting = roboMKPref(kPrefRobotSearchSetting);
    q7n::prefs::write<SInt32>(kPrefRobotSearchSetting, kRoboMKSearchSetting);
    Rect found{0, 0, 0, 0};
    Point f{0, 0};
    const short code = markerServices().getMarker(&mk_, nullptr, gWorld, &found, &f);
    q7n::prefs::write<SInt32>(kPrefRobotSearchSetting, setting);
    if (companionHead) clearObj(companionHead);
    setRoboMKField<UInt32>(mk_, kMarkerFilterObj, saveHd_);
    // 5. Not found.
    if (code != 0) {
        doError_vuzo(128, 11);
        return false;
    }
    // 6. Where the machine saw the marker: its move point plus the picture's offset from the
    // live view's centre.
    const Rect view = liveViewBounds();
    const Point c{short(view.bottom / 2), short(view.right / 2)};
    const unsigned char zoomed = zoomedView() ? 1 : 0;
    const long dh = q7n::model::pixelToRealForDistZoom(long(c.h) - f.h, zoomed);
    const long dv = q7n::model::pixelToRealForDistZoom(long(c.v) - f.v, zoomed);
    setCornerValue(kPrefRobotMeasured, n, 0, float(roboMKField<SInt32>(mk_, kMarkerX) + dh));
    setCornerValue(kPrefRobotMeasured, n, 1, float(roboMKField<SInt32>(mk_, kMarkerY) + dv));
    storeRobotMarker(n, mk_);
    return true;
}

bool RoboMKEdit::NewDistortionCorrection3() {
    // 1.-2. Refused: the record as it was at opening, and its tables back in the controller.
    if (doCaution_vuzo(133, 4) != 1) {
        restorePrefers();
        sendCornerTables();
        return false;
    }
    // 3. Accepted: the tables go out before the machine corners are levelled.
    sendCornerTables();
    q7n::prefs::write<SInt32>(kPrefDistortionValid, 1);
    q7n::prefs::bumpUpdateFlag();
    // The stage's turn against the marker plate is the board alignment's to correct: corners 1 to
    // 3 are turned about corner 0 until the edge from corner 1 to corner 0 lies along h. atan2
    // answers in radians, the rotation takes degrees.
    const double h0 = cornerValue(kPrefRobotMeasured, 0, 0), v0 = cornerValue(kPrefRobotMeasured, 0, 1);
    const double h1 = cornerValue(kPrefRobotMeasured, 1, 0), v1 = cornerValue(kPrefRobotMeasured, 1, 1);
    const double degrees = -std::atan2(v0 - v1, h0 - h1) * 180.0 / std::numbers::pi;
    for (long k = 1; k < kRobotMarkerCount; ++k) {
        DoublePoint p{cornerValue(kPrefRobotMeasured, k, 1), cornerValue(kPrefRobotMeasured, k, 0)};
        fRollPoint(h0, v0, degrees, &p);
        setCornerValue(kPrefRobotMeasured, k, 0, float(p.h));
        setCornerValue(kPrefRobotMeasured, k, 1, float(p.v));
    }
    q7n::prefs::write<SInt32>(kPrefRobotOriginX, roboMKPref(kPrefRobotOriginX) + offsetX_);
    q7n::prefs::write<SInt32>(kPrefRobotOriginY, roboMKPref(kPrefRobotOriginY) + offsetY_);
    offsetX_ = offsetY_ = 0;
    return true;
}

void RoboMKEdit::myAction(short tag) {
    if (!open_) return;
    auto& h = roboMKEditHooks();
    switch (tag) {
    case 1:
        if (!NewDistortionCorrection2()) {
            abandon();
            return;
        }
        ++step_;
        if (step_ < kRobotMarkerCount) {
            progress_ = short(step_ + 1);
            h.setRoboMKProgress(progress_);
            if (!NewDistortionCorrection()) abandon();
            return;
        }
        NewDistortionCorrection3();
        close();
        return;
    case 2:
        abandon();
        return;
    default:
        return;
    }
}

void RoboMKEdit::closeBox() {
    if (open_) abandon();
}

void RoboMKEdit::timerLoop() {
    if (!open_ || !timer_) return;
    auto& h = roboMKEditHooks();
    enableNext(!h.isOpenedMarkerEditVuzo());
    if (q7n::ui::getHilite(kRoboMKCloseButton)) {
        abandon();
        return;
    }
    if (h.buttonEnabled(kRoboMKLastLockedButton))
        for (short n = 1; n <= kRoboMKLastLockedButton; ++n) h.enableButton(n, false);
}

void RoboMKEdit::restorePrefers() {
    if (!gPreH || !*gPreH || savePrefers_.size() != std::size_t(GetHandleSize(gPreH))) return;
    std::memcpy(*gPreH, savePrefers_.data(), savePrefers_.size());
}

void RoboMKEdit::abandon() {
    restorePrefers();
    sendCornerTables();
    close();
}

void RoboMKEdit::close() {
    if (!open_) return;
    auto& h = roboMKEditHooks();
    h.hideRoboMKEdit();
    timer_ = false;
    hooks::Hooks<ShellHooks>::get().disableMenu(false);
    messageLine("");
    linearEncoder(true);
    // A step in work changed the selection and the current marker: both go back.
    if (gSelObjMem_) {
        disposeMarkerObject(gSelObjMem_);
        q7n::hooks::Hooks<q7n::files::VariationShellHooks>::get().selObj(saveOh_);
        h.setMkp(saveMkp_);
    }
    h.closeMarkerEdit();
    q7n::model::boardDisplay::updateMap();
    if (savedButtons_) {
        for (short n = 1; n <= kRoboMKButtonCount; ++n) h.enableButton(n, buttonEnabled_[n - 1]);
        // Off first, so that the group rule of the buttons that were on has the last word.
        for (short n = 1; n <= kRoboMKButtonCount; ++n)
            if (!buttonHilite_[n - 1]) q7n::ui::hiliteButton(n, 0);
        for (short n = 1; n <= kRoboMKButtonCount; ++n)
            if (buttonHilite_[n - 1]) q7n::ui::hiliteButton(n, buttonHilite_[n - 1]);
        savedButtons_ = false;
    }
    savePrefers_.clear();
    enableNext(false);
    open_ = false;
}

Boolean Open_RoboMKEdit(OBJ** obj) {
    static std::unique_ptr<RoboMKEdit> editor;
    if (!editor) {
        editor = std::make_unique<RoboMKEdit>();
        gRoboMKEdit = editor.get();
    }
    return editor->open_RoboMKEdit(obj);
}

} // namespace q7n::machine
