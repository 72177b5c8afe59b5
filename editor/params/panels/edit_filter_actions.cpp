// The filter editor's buttons, pop-ups and sliders, the slider modes (normal, letter, fillet), the
// gamma switch and the object's re-check.
//
// Every handler reads and writes the one parameter dictionary and the edited object (myoh). The
// panel's widgets may be missing (a window not loaded, a test without one): each is checked before
// use, and the logic acts on the dictionary and the object alone.
//
// Invariants kept here:
//  - a re-check leaves the object's reference word (+88) as it found it: the mark ORed in for the
//    inspection is taken out again, whatever the word held before;
//  - a check run with the own percentage leaves the percentage word in the form the dictionary
//    writes (positive only with the own-percentage switch on), so that a check never turns the
//    own percentage on behind the panel's back;
//  - the letter and fillet modes exclude each other; switching one on first switches the other off.
#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPoint>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "camera/camera_kind.h"
#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/panels/select_doal_item.h"
#include "checks/matching/panels/barcode_gray_panel.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/picture_list.h"
#include "editor/params/filter_params.h"
#include "editor/params/panels/edit_filter.h"
#include "editor/params/panels/edit_filter_action_hooks.h"
#include "editor/params/panels/fillet_edit_vuzo.h"
#include "editor/params/panels/volume_setting.h"
#include "inspection/board_view_port.h"
#include "inspection/object_picture.h"
#include "inspection/run/check_obj_one.h"
#include "machine/calibration_port.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/turns/poly_shaping.h"
#include "platform/log/debug_log.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"

namespace q7n::params {

namespace {

// The tags of the panel's controls, as the interface file gives them.
enum ActionTag : int {
    // The numeric order matters: myAction gives the common tail to the tags 5 (clear) to 24, so a
    // new tag placed in that range gets the tail too unless its case sets tail to false.
    kTagOk = 1,
    kTagCancel = 2,
    kTagRecheck = 3,
    kTagAnalyze = 4,
    kTagClear = 5,
    kTagSeek = 6,
    kTagGrid = 7,
    kTagWorld = 9,
    kTagVolume = 10,
    kTagCamera = 11,
    kTagGainSet = 12,
    kTagBump = 13,
    kTagWrite14 = 14,
    kTagWaveAnalyzer = 15,
    kTagLetter = 20,
    kTagFillet = 21,
    kTagSearchLimits = 22,
    kTagWrite23 = 23,
    kTagWrite24 = 24,
    kTagDebugging = 25,
    kTagDebugRun = 26,
    kTagOnlyNG = 27,
    kTagClearPool = 28,
    kTagJump = 29,
    kTagRealTime = 30,
    kTagAngleEnable = 31,
    kTagAngleField = 32,
    kTagAngleStep = 33,
    kTagAutoBW = 34,
    kTagGamma = 50,
};
// The slider tags the preview tells apart.
constexpr int kHueSlider = 3;
constexpr int kSaturationSlider = 4;

// Codes of the object's one-off action: inspect once, analyse.
constexpr short kExtenInspect = 1;
constexpr short kExtenAnalyze = 1002;
// The camera and lighting set window as the filter editor opens it.
constexpr short kGainSetDialog = 197;
// The preview picture drawn for an object without pictures.
constexpr long kFirstPreviewPicture = 1;

// Bit of the window-face word and the capture kinds with a gamma step.
constexpr SInt32 kWindowFaceGamma = 0x8;
// Unlike the window-face bit, the capture kinds are compared for equality and not tested as bits.
constexpr SInt32 kCaptureKindGamma = 8;
constexpr SInt32 kCaptureKindBlueTitle = 16;
// Bit of the program options word that marks a colour saturation slider.
constexpr SInt32 kPrefProgramOptionsBlueSaturation = 0x2;

// Slider ranges of the three modes.
constexpr int kNormalMin = -16;
constexpr int kNormalMax = 15;
constexpr int kFilletSensitivityMax = 10;
// The hue that selects automatic black and white in the letter filter.
constexpr long kAutoBlackWhiteHue = 15;
constexpr long kSaturationOff = 15;

// The angle step and the range it wraps into.
constexpr long kAngleStep = 15;
// With these bounds a stepped angle stays within -180 to 180, both ends included.
constexpr long kAngleWrapHigh = 181;
constexpr long kAngleWrapLow = -181;
constexpr long kFullTurn = 360;

// The grid pop-up's item tags (2001 + grid type) and the grid a choice starts with.
constexpr int kGridItemFirst = 2001;
constexpr int kGridItemLast = 2003;
constexpr long kGridAfterTypeChoice = 4;
// Bump images "3000" .. "3004", gain-set images "144" (a set chosen) and "145".
constexpr int kBumpImageFirst = 3000;
constexpr int kBumpCount = 5;
constexpr int kGainSetImageOn = 144;
constexpr int kGainSetImageOff = 145;

// The Option key's virtual key code.
constexpr int kOptionKeyCode = 0x3A;

// Dialog modes: the floating palette, the marker run, the modal run with the angle button.
constexpr SInt32 kPaletteMode = 0;
constexpr SInt32 kMarkerMode = 2;
constexpr SInt32 kAngleMode = 3;

// The name of a button's image, read back by the panel and the tests.
constexpr const char* kImageProperty = "imageName";

// The value a control sends with its action: a switch's state, a slider's or field's number, a
// menu item's tag; 0 for anything else.
int senderValue(QObject* sender) {
    // A checkable action gives 0 or 1; any other gives the number stored as its data. That is how
    // a grid menu item delivers its 2001 to 2003.
    if (auto* a = qobject_cast<QAction*>(sender))
        return a->isCheckable() ? int(a->isChecked()) : a->data().toInt();
    // A button that is not checkable is never checked, so a plain push button sends 0.
    if (auto* b = qobject_cast<QAbstractButton*>(sender)) return int(b->isChecked());
    if (auto* s = qobject_cast<QAbstractSlider*>(sender)) return s->value();
    if (auto* n = qobject_cast<QSpinBox*>(sender)) return n->value();
    // Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (auto* d = qobject_cast<QDoubleSpinBox*>(sender)) return int(std::lround(d->value()));
    // Empty or non-numeric text gives 0, which a handler cannot tell from a typed 0.
    if (auto* e = qobject_cast<QLineEdit*>(sender)) return e->text().toInt();
    if (auto* c = qobject_cast<QComboBox*>(sender)) return c->currentData().toInt();
    return sender ? sender->property("value").toInt() : 0;
}

// Sets a switch-like sender back to off.
void setSenderOff(QObject* sender) {
    // The casts exclude one another, so one line at most acts; a null sender fails all three and
    // nothing happens.
    if (auto* a = qobject_cast<QAction*>(sender)) a->setChecked(false);
    if (auto* b = qobject_cast<QAbstractButton*>(sender)) b->setChecked(false);
    if (auto* s = qobject_cast<QAbstractSlider*>(sender)) s->setValue(0);
}

void setEnabled(QWidget* w, bool on) {
    if (w) w->setEnabled(on);
}

void setImageName(QWidget* w, const QString& name) {
    if (w) w->setProperty(kImageProperty, name);
}

void setSlider(QSlider* s, int min, int max, const char* upper, const char* lower) {
    if (!s) return;
    s->setRange(min, max);
    s->setProperty("upperChar", QString::fromUtf8(upper));
    s->setProperty("lowerChar", QString::fromUtf8(lower));
}

void setTitleColor(QLabel* label, const QColor& color) {
    if (!label) return;
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

int sliderTag(const EditFilter& f, const QSlider* s) {
    if (!s) return 0;
    // A "tag" property on the slider wins over its place in the panel. Without one, only the third
    // and fourth sliders are told apart; the rest get 0 and so the whole-filter preview.
    const QVariant tag = s->property("tag");
    if (tag.isValid()) return tag.toInt();
    if (s == f.mSlider3) return kHueSlider;
    if (s == f.mSlider4) return kSaturationSlider;
    return 0;
}

bool inDebugging(const EditFilter& f) {
    return f.debuggingModeValue != 0;
}

bool realTimeCheckOn() {
    // Read from the preferences at each call, so a change of the real-time switch takes effect
    // with the next slider movement.
    return (prefs::read<SInt32>(kPrefFilterEditor) & kFilterEditorRealTime) != 0;
}

bool mixedRedInUse() {
    return isDOAL_USE_MIX_RED();
}

bool rgbController() {
    return gMMCBIs198_RGB != 0;
}

void changeFlags(OBJ** o, UInt32 setBits, UInt32 clearBits) {
    // The bits are cleared first and set afterwards, so a bit in both masks ends up set. A caller
    // can copy a bit by passing its new value as setBits and the bit itself as clearBits.
    obj::set<UInt32>(o, kObjFlags, (objFlags(o) & ~clearBits) | setBits);
}

void addEditState(OBJ** o, UInt16 value) {
    obj::set<UInt16>(o, kObjEditState, UInt16(obj::get<UInt16>(o, kObjEditState) | value));
}

bool hasGainSet(OBJ** o) {
    return obj::get<SInt16>(o, kObjFwGainIndex) > 0;
}

// Runs the object's one-off action with its own percentage in force only when the panel's switch
// says so, then leaves the word as the dictionary writes it.
void withOwnPercent(const EditFilter& f, OBJ** o, short code) {
    // The dictionary's percentage may be negative, so its size is taken first. With 80 and the
    // switch off, the word is 0 during the action and -80 after it; with the switch on it is 80
    // both times. The size thus survives while the switch is off.
    const SInt16 percent = SInt16(std::abs(f.get("mypercent")));
    const bool own = f.get("hasMyper") != 0;
    obj::set<SInt16>(o, kObjOwnPercent, own ? percent : SInt16(0));
    inspection::boardViewPort().extenButton(o, code);
    obj::set<SInt16>(o, kObjOwnPercent, own ? percent : SInt16(-percent));
}

// The object's lighting world switched on; two live refreshes when the lights changed.
void switchToObjectWorld(UInt8 world) {
    if (SwitchWorld(world)) {
        doSGIdle();
        doSGIdle();
    }
}

} // namespace

// ---- Buttons ----------------------------------------------------------------------------------

void EditFilter::myAction(int tag, QObject* sender) {
    Write2LogPrintf("  -----> myAction tag:%d checking:%d\n", tag, isDuringChecking);
    // Taken once before the switch, because a handler may set the sender back to off.
    const int value = senderValue(sender);
    const bool inDebug = inDebugging(*this);
    // Tags 5 to 24 end in commonTail by default. A case that must not start a check clears this
    // again; OK, Cancel, the two check buttons and the tags from 25 on never get it.
    bool tail = tag >= kTagClear && tag <= kTagWrite24;

    switch (tag) {
    case kTagOk:
        // A click that arrives while a check or analysis has analyzeFromVuzo set is dropped, so
        // the panel does not close under the running work.
        if (!analyzeFromVuzo) okAction();
        break;
    case kTagCancel:
        if (!analyzeFromVuzo) cancelAction();
        break;
    case kTagRecheck: {
        // Null when the action comes from a menu item or from code; setEnabled then does nothing
        // and the check still runs.
        auto* button = qobject_cast<QWidget*>(sender);
        setEnabled(button, false);
        isDuringChecking = 1;
        if (inDebug)
            checkByStamp(0.0);
        else
            recheck();
        setEnabled(button, true);
        isDuringChecking = 0;
        if (dialogMode != kPaletteMode) doSGIdle();
        HideOverLayTVWin();
        break;
    }
    case kTagAnalyze: {
        auto* button = qobject_cast<QWidget*>(sender);
        analyzeFromVuzo = 1;
        isDuringChecking = 1;
        setEnabled(button, false);
        if (inDebug) {
            // Entering and leaving a visit go in pairs: switch_jumpSelObj(false) follows only an
            // entry that succeeded. Without a visited object, or when entering fails, the stamp is
            // tried instead.
            if (jumpSelObj && switch_jumpSelObj(true)) {
                if (myoh) inspection::boardViewPort().extenButton(myoh, kExtenAnalyze);
                switch_jumpSelObj(false);
            } else {
                checkByStamp1(0.0);
            }
        } else if (myoh) {
            withOwnPercent(*this, myoh, kExtenAnalyze);
            removeResult2PackInObj(myoh);
        }
        setEnabled(button, true);
        if (dialogMode != kPaletteMode) doSGIdle();
        input::inputState().showCursor(0);
        analyzeFromVuzo = 0;
        isDuringChecking = 0;
        HideOverLayTVWin();
        break;
    }
    case kTagClear:
        Clear();
        // Must follow Clear, so that the object receives the values Clear leaves in the
        // dictionary.
        setArray2Obj(myoh);
        clearActionCount = 2;
        break;
    case kTagSeek:
        setArray2Obj(myoh);
        if (!inDebug && myoh) showSampleSeek(gMainWin, myoh, int(get("seek")));
        break;
    case kTagGrid:
        // A menu item brings its own tag. A plain button sends 0, and then the last menu choice is
        // used; if that is -1, gridSelect ignores it.
        gridSelect(value ? value : returnTag);
        setArray2Obj(myoh);
        if (!inDebug && myoh) {
            doSGIdle();
            // The grid is read back from the object, which setArray2Obj has just written, so the
            // sample shows the value in force.
            showSampleReso(gMainWin, myoh, obj::get<SInt16>(myoh, kObjGrid));
        }
        break;
    case kTagWorld: {
        const UInt8 world = UInt8(get("kindOfWorld"));
        const UInt8 chosen = camera::Open_SelectDOALItem(mWindow, world);
        // Choosing the same world again changes nothing. A new one goes into both the object and
        // the dictionary, and the camera button asks for a new picture, since the old one was
        // taken under other lighting.
        if (chosen != world) {
            if (myoh) obj::set<UInt8>(myoh, kObjKindOfWorld, chosen);
            set("kindOfWorld", chosen);
            setCameraButtonMode(0);
            set("letterRGB", 0);
        }
        break;
    }
    case kTagVolume:
        VolumeSettingVuzo(mWindow, myoh);
        setEnabled(mButton9, get("fillet") == 0 && get("hasDOAL") != 0);
        setEnabled(mButton10, true);
        if (dialogMode != kPaletteMode && mWindow) mWindow->raise();
        break;
    case kTagCamera: {
        // No picture is taken while a check runs, and the tail is skipped so that no second check
        // starts inside the first.
        if (isDuringChecking) {
            tail = false;
            break;
        }
        const bool visited = jumpSelObj && switch_jumpSelObj(true);
        // In mode 1 a press adds a picture, or with the Option key down calls PicAddDelAction
        // without a check afterwards. In mode 0 it takes the picture anew and returns the button
        // to mode 1, so the next press adds again.
        if (cameraButtonMode()) {
            if (myoh) addEditState(myoh, kObjEditNewPicture);
            if (input::inputState().keyDown(kOptionKeyCode)) {
                boardview::PicAddDelAction(myoh, 2);
                tail = false;
            } else {
                boardview::TakeAddPicture(myoh);
            }
        } else {
            if (myoh) addEditState(myoh, kObjEditNewPicture);
            TakeNewPicture(myoh);
            setCameraButtonMode(1);
        }
        // The change is given to the frames while the visit still lasts; only then is the visited
        // object left. The tail is dropped for this case.
        if (visited) {
            apply2frames();
            switch_jumpSelObj(false);
            tail = false;
        }
        picChange = 1;
        break;
    }
    case kTagGainSet:
        if (!inDebug) {
            const int chosen = matching::barCodeGrayPanelHooks().Open_TempCalibVuzo(
                mWindow, int(get("fwGainIndex")), kGainSetDialog);
            // -1 leaves the object and the dictionary as they are. Any other choice, 0 included,
            // is stored in both, and the picture must then be taken anew.
            if (chosen != -1) {
                if (myoh) obj::set<SInt16>(myoh, kObjFwGainIndex, SInt16(chosen));
                set("fwGainIndex", chosen);
                setCameraButtonMode(0);
            }
            set_fwGainIndexIcon();
        }
        break;
    case kTagBump:
        bumpSelect();
        setArray2Obj(myoh);
        break;
    case kTagWrite14:
    case kTagWrite23:
    case kTagWrite24:
        setArray2Obj(myoh);
        break;
    case kTagWaveAnalyzer:
        if (myoh) {
            // Sampled before ChangeToWaveAnalyzer runs, so that a new picture is taken and the
            // world reset only if the object did not carry the fillet flag already.
            const bool hadFillet = (objFlags(myoh) & kObjFlagFilletFilter) != 0;
            ChangeToWaveAnalyzer(myoh);
            if (!hadFillet) {
                TakeNewPicture(myoh);
                addEditState(myoh, kObjEditNewPicture);
                picChange = 1;
                const UInt8 world = mixedRedInUse() ? kMixedRedWorld : 0;
                set("kindOfWorld", world);
                if (world) obj::set<UInt8>(myoh, kObjKindOfWorld, world);
            }
        }
        break;
    case kTagLetter:
        set("letter", value != 0);
        toLetter(value);
        break;
    case kTagFillet:
        set("fillet", value != 0);
        // The switch is already in the dictionary when toFillet runs; toFillet and the modes it
        // calls decide by the dictionary's values.
        toFillet(value);
        setCameraButtonMode(0);
        break;
    case kTagSearchLimits: {
        const int code = filterActionHooks().alloc_FindLimitEditVuzo(myoh, mWindow);
        // A negative code means that no sheet was shown, so the search-limit button keeps its
        // state.
        if (code >= 0) cocofindLimitEditDidEnd(code);
        tail = false;
        break;
    }
    case kTagDebugging:
        swicth_debuggingMode(value != 0, true);
        break;
    case kTagDebugRun:
        if (inDebug) debugging();
        break;
    case kTagOnlyNG:
        onlyNG = value;
        break;
    case kTagClearPool:
        clearPool();
        break;
    case kTagJump:
        jump2obj();
        break;
    case kTagRealTime: {
        // Only the real-time bit changes and the other preference bits are kept: a word of 5
        // becomes 7 when switched on, and 7 becomes 5 when switched off.
        const SInt32 word = prefs::read<SInt32>(kPrefFilterEditor);
        prefs::write<SInt32>(kPrefFilterEditor,
                             value ? (word | kFilterEditorRealTime) : (word & ~kFilterEditorRealTime));
        break;
    }
    case kTagAngleEnable:
        // The angle cannot be switched on while debugging or for an object with this stamp bit.
        // The sender is put back to off so that the control agrees with the 0 in the dictionary.
        if (inDebug || (myoh && (obj::get<UInt16>(myoh, kObjStampWord) & kObjFlags204NoUndo))) {
            setSenderOff(sender);
            set("angleEN", 0);
        } else {
            set("angleEN", value);
        }
        break;
    case kTagAngleField:
        set("angle", value);
        if (myoh) obj::set<SInt16>(myoh, kObjRollAngle, SInt16(value));
        // Works from the dictionary's angle, so the new value has to be stored there first.
        rollRectUpdate();
        break;
    case kTagAngleStep: {
        // A nonzero value steps up, 0 steps down. From 170 a step up gives 185, which wraps to
        // -175; from -170 a step down gives -185, which wraps to 175. Exactly 180 and -180 are
        // left alone.
        long angle = get("angle") + (value ? kAngleStep : -kAngleStep);
        if (angle >= kAngleWrapHigh) angle -= kFullTurn;
        if (angle <= kAngleWrapLow) angle += kFullTurn;
        set("angle", angle);
        rollRectUpdate();
        if (dialogMode == kAngleMode) doSGIdle();
        break;
    }
    case kTagAutoBW:
        // Switching off leaves the hue where it is; only switching on moves it to 15.
        if (value) set("hue", kAutoBlackWhiteHue);
        setEnabled(mOk, true);
        setEnabled(mCancel, true);
        break;
    case kTagGamma:
        setH_gammaEnable(myoh);
        setEnabled(mOk, true);
        setEnabled(mCancel, true);
        break;
    default:
        break;
    }
    if (tail) commonTail(tag);
    Write2LogPrintf("  <----- myAction tag:%d checking:%d\n", tag, isDuringChecking);
}

void EditFilter::commonTail(int tag) {
    setEnabled(mOk, true);
    setEnabled(mCancel, true);
    if (inDebugging(*this)) {
        // While an object is being visited, the stamp is not tried again from here.
        if (!jumpSelObj) checkByStamp(0.0);
        return;
    }
    switchToObjectWorld(UInt8(get("kindOfWorld")));
    if (tag == kTagWaveAnalyzer) {
        // The object and the modal state are taken before okAction and hide_EditFilter, because
        // closing the panel may change both fields and the next editor still needs them.
        OBJ** obj = myoh;
        const int modal = dialogMode != kPaletteMode ? 1 : 0;
        okAction();
        hide_EditFilter(0);
        Open_FilletEditVuzo(obj, modal);
        return;
    }
    // A palette check sets the flag here. In a modal run it stays as it was during checkObj, and
    // it is cleared below in either case.
    if (dialogMode == kPaletteMode) analyzeFromVuzo = 1;
    checkObj();
    if (dialogMode != kPaletteMode && (tag == kTagLetter || tag == kTagFillet || tag == kTagWrite24)) {
        // The preview draws whatever gTestObj points to, so the edited object is lent to it for
        // one call and the former one put back.
        OBJ** saved = gTestObj;
        gTestObj = myoh;
        myTestFilters(0);
        gTestObj = saved;
    }
    analyzeFromVuzo = 0;
}

// ---- Sliders ----------------------------------------------------------------------------------

void EditFilter::sliderAction(QSlider* slider) {
    // Written first, so that the preview and the checks below see the new slider value in the
    // object.
    setArray2Obj(myoh);
    if (!inDebugging(*this)) {
        sliderDeCheck(slider);
    } else if (jumpSelObj && switch_jumpSelObj(true)) {
        sliderDeCheck(slider);
        switch_jumpSelObj(false);
    } else {
        // With no visit possible, the jump target is dropped and the stamp is tried instead, with
        // 0.5 seconds passed where the buttons pass 0.0.
        resetJumpSelObj();
        constexpr double kSliderTrialBudget = 0.5;
        checkByStamp(kSliderTrialBudget);
    }
    setEnabled(mOk, true);
    setEnabled(mCancel, true);
}

void EditFilter::sliderDeCheck(QSlider* slider) {
    const int tag = sliderTag(*this, slider);
    // Dragging keeps the slider down. A change by keyboard or by a click in the groove does not,
    // so it is treated as settled. A null slider takes the dragging path below.
    if (slider && !slider->isSliderDown()) {
        // The knob was let go: the settled value is checked once.
        HideOverLayTVWin();
        analyzeFromVuzo = 0;
        // Ends the temporary picture settings of an object with a gain set or the fillet filter.
        // The gain set is asked first, so an object with both gets only endPicGet.
        if (myoh && hasGainSet(myoh))
            endPicGet(0);
        else if (myoh && (objFlags(myoh) & kObjFlagFilletFilter))
            machine::calibrationPort().ResetTempCalibrate();
        if (dialogMode != kPaletteMode) {
            recheck();
            doSGIdle();
        }
        // Letting the hue slider go anywhere but at 15 ends the letter RGB choice, in the
        // dictionary and the object alike. At 14 it is cleared; at 15, automatic black and white,
        // it is kept.
        if (rgbController() && tag == kHueSlider && myoh && (objFlags(myoh) & kObjFlagLetter) &&
            get("hue") != kAutoBlackWhiteHue && obj::get<UInt8>(myoh, kObjLetterRGB) != 0) {
            set("letterRGB", 0);
            obj::set<UInt8>(myoh, kObjLetterRGB, 0);
        }
        return;
    }
    OBJ** saved = gTestObj;
    gTestObj = myoh;
    if (dialogMode == kMarkerMode) analyzeFromVuzo = 0;
    const bool realTime = realTimeCheckOn();
    // No inspection follows the preview in this case, so the object's lighting and temporary
    // calibration are set here before the picture is drawn.
    if (!realTime) {
        analyzeFromVuzo = 0;
        if (myoh) {
            SwitchWorld(obj::get<UInt8>(myoh, kObjKindOfWorld));
            if (hasGainSet(myoh) || (objFlags(myoh) & kObjFlagFilletFilter))
                hooks::Hooks<camera::PictureGrabHooks>::get().SetTempCalibrateForObj(myoh);
        }
    }
    // Type 1 previews the hue, 2 the saturation and 0 the whole filter. A saturation slider at 15
    // means off and falls back to 0; at 14 it gives 2.
    int type = 0;
    if (tag == kHueSlider) type = 1;
    if (tag == kSaturationSlider && get("saturation") != kSaturationOff) type = 2;
    myTestFilters(type);
    gTestObj = saved;
    // Comes after gTestObj is restored, so the inspection does not run with the preview's object
    // in place. The marker run is not inspected during a drag even with real-time checking on.
    if (dialogMode != kMarkerMode && realTime) recheck();
}

// ---- Checks -----------------------------------------------------------------------------------

void EditFilter::checkObj() {
    if (!myoh) return;
    // Sampled before the inspection, which may itself give the object a picture. Only an object
    // that came without one gets the first preview picture.
    const bool hadPictures = obj::get<SInt16>(myoh, kObjPicNum) != 0;
    // A negative kind skips the inspection. recheck relies on this: in the marker run it sets the
    // kind to -1 for the length of this call.
    if (obj::get<SInt16>(myoh, kObjKind) >= 0) withOwnPercent(*this, myoh, kExtenInspect);
    removeResult2PackInObj(myoh);
    if (!hadPictures) boardview::filterTestHooks().preViewPic(myoh, kFirstPreviewPicture);
}

void EditFilter::recheck() {
    // The palette needs neither the mark nor the borrowed selection, so it goes straight to the
    // check. A null object ends there too, as checkObj returns at once.
    if (dialogMode == kPaletteMode || !myoh) {
        checkObj();
        return;
    }
    // Held locally so that everything restored below goes to the same object, even if myoh changes
    // during the check.
    OBJ** obj = myoh;
    // The whole word is saved, not just the mark: if the mark was already set it must stay set.
    // Any other change made to this word during the check is overwritten when it is put back.
    const UInt32 found = obj::get<UInt32>(obj, kObjRefCon);
    obj::set<UInt32>(obj, kObjRefCon, found | kObjRefConRecheckMark);
    const SInt16 kind = obj::get<SInt16>(obj, kObjKind);
    if (dialogMode == kMarkerMode) obj::set<SInt16>(obj, kObjKind, -1);
    analyzeFromVuzo = 1;
    // The object is the board's selection only while it is checked: the selection's side effects
    // (selected flags, the stamp palette, the message line) are not wanted for this moment.
    OBJ** selected = gSelObj;
    gSelObj = obj;
    checkObj();
    gSelObj = selected;
    if (dialogMode == kMarkerMode) obj::set<SInt16>(obj, kObjKind, kind);
    HideOverLayTVWin();
    obj::set<UInt32>(obj, kObjRefCon, found);
    analyzeFromVuzo = 0;
}

void EditFilter::cocofindLimitEditDidEnd(int /*returnCode*/) {
    bool on = false;
    if (myoh) {
        // The limits count as on with the find flag, or with the limit flag and a nonzero limit. A
        // limit flag with a limit of 0 therefore counts as off, and both flags are then cleared so
        // that the object and the button agree.
        const UInt32 flags = objFlags(myoh);
        on = (flags & kObjFlagFindVH) ||
             ((flags & kObjFlagLimitVH) && obj::get<UInt16>(myoh, kObjLimitVH) != 0);
        if (!on) changeFlags(myoh, 0, kObjFlagFindVH | kObjFlagLimitVH);
    }
    if (mButton12) {
        // A button ignores setChecked until it is checkable, so the order matters.
        mButton12->setCheckable(true);
        mButton12->setChecked(on);
    }
}

void EditFilter::removeResult2PackInObj(OBJ** obj) {
    OBJ** member = boardview::gPackInObj;
    if (dialogMode == kPaletteMode || !obj || !member || obj == member) return;
    // Only an object outside any list passes its result on; one with a neighbour on either side is
    // left out.
    if (obj::next(obj) || obj::prev(obj)) return;
    obj::set<UInt8>(member, kObjResultByte, obj::get<UInt8>(obj, kObjResultByte));
    // Copies the NG bit both ways: a good result also clears an NG left on the member by an
    // earlier check.
    changeFlags(member, objFlags(obj) & kObjFlagNG, kObjFlagNG);
}

// ---- Menus and images -------------------------------------------------------------------------

void EditFilter::bumpSelect() {
    // Reset before the menu opens, so that a menu closed without a choice is not mistaken for the
    // previous one.
    returnTag = -1;
    QMenu menu(mWindow);
    const long bump = get("bump");
    for (int tag = 0; tag < kBumpCount; ++tag) {
        QAction* item = menu.addAction(QString::number(kBumpImageFirst + tag));
        item->setData(tag);
        item->setCheckable(true);
        item->setChecked(tag == bump);
        QObject::connect(item, &QAction::triggered, this, [this, tag] { popMenuAction(tag); });
    }
    // Blocks until the menu closes. popMenuAction has stored a chosen tag by then, so returnTag
    // can be read right after it.
    menu.exec(QCursor::pos());
    if (returnTag < 0 || returnTag >= kBumpCount) return;
    set("bump", returnTag);
    setImageName(mButton6, QString::number(kBumpImageFirst + returnTag));
}

void EditFilter::popMenuAction(int tag) {
    returnTag = tag;
}

void EditFilter::seekSelect() {}

void EditFilter::gridSelect(int tag) {
    // Anything outside 2001 to 2003 is ignored and the dictionary stays untouched, including the
    // -1 of a dismissed menu. 2002 gives grid type 1 and puts the grid back to 4.
    if (tag < kGridItemFirst || tag > kGridItemLast) return;
    set("gridType", tag - kGridItemFirst);
    set("grid", kGridAfterTypeChoice);
    gridTypeAdjust();
}

void EditFilter::gridTypeAdjust() {
    // Derives the checkmarks and the image from the dictionary's type, so it must run after the
    // type is stored. Type 2 checks item 2003 and unchecks the others.
    const int item = kGridItemFirst + int(get("gridType"));
    if (mButton2 && mButton2->menu())
        for (QAction* a : mButton2->menu()->actions()) {
            a->setCheckable(true);
            a->setChecked(a->data().toInt() == item);
        }
    setImageName(mGridImage, QString::number(item));
}

void EditFilter::set_fwGainIndexIcon() {
    setImageName(mButton5, QString::number(get("fwGainIndex") ? kGainSetImageOn : kGainSetImageOff));
}

int EditFilter::cameraButtonMode() const {
    return cameraButtonAdd ? 1 : 0;
}

void EditFilter::setCameraButtonMode(int m) {
    // The mode is kept in the panel, so it holds even when the button is missing; any nonzero
    // value is stored as 1.
    cameraButtonAdd = m ? 1 : 0;
    setImageName(mButton4, m ? QStringLiteral("camera_add") : QStringLiteral("camera"));
}

void EditFilter::setCameraCursor(bool /*option*/, QPoint /*point*/) {}

void EditFilter::rollRectUpdate() {
    if (!myoh || obj::get<SInt16>(myoh, kObjRollRectFlag) == 0) return;
    PolyHandle poly = obj::poly(myoh);
    if (!poly || !*poly) return;
    // Every turn starts from the upright rectangle and not from the outline already turned, so
    // rounding errors do not add up over many steps.
    const Rect upright = obj::get<Rect>(myoh, kObjRect2);
    PolyHandle turned = openRollRectPolygon(&upright, get("angle"));
    if (!turned) return;
    const Size size = GetHandleSize(reinterpret_cast<Handle>(turned));
    // The object's own handle is resized and refilled, so the object goes on holding the same
    // handle. Resizing may move the block, which is why it is dereferenced only afterwards.
    SetHandleSize(reinterpret_cast<Handle>(poly), size);
    // If the memory cannot be had, the old outline and rectangle both stay and still match each
    // other. The temporary polygon is released either way.
    if (MemError() == noErr) {
        std::memcpy(*poly, *turned, std::size_t(size));
        obj::set<Rect>(myoh, kObjRect, (**poly).polyBBox);
        disposePicHandle(myoh);
    }
    DisposeHandle(reinterpret_cast<Handle>(turned));
}

void EditFilter::showUPSlider() {
    if (mUpWindow) mUpWindow->raise();
}

void EditFilter::setDuringChecking(int c) {
    // A repeated call with the same state leaves the buttons alone, including any enabling done
    // elsewhere in the meantime.
    if (c == isDuringChecking) return;
    setEnabled(mOk, c == 0);
    setEnabled(mCancel, c == 0);
    isDuringChecking = c;
}

// ---- Slider modes -----------------------------------------------------------------------------

void EditFilter::toNormal() {
    // The common ground that letter and fillet modes return to. It undoes what they change: the
    // ranges, the end marks, the disabled controls and the titles.
    setSlider(mSlider3, kNormalMin, kNormalMax, "", "X");
    setSlider(mSlider4, kNormalMin, kNormalMax, "", "X");
    setEnabled(mSlider4, true);
    setEnabled(mButton5, true);
    mTitle3_set(QStringLiteral("hue"));
    mTitle4_set(QStringLiteral("saturation"));
    const bool blue = rgbController() ||
                      (prefs::read<SInt32>(kPrefProgramOptions1838) & kPrefProgramOptionsBlueSaturation) ||
                      isPCIVideo == kCaptureKindBlueTitle || isPCIVideo == kCaptureKindGamma;
    setTitleColor(mTitle4, blue ? QColor(Qt::blue) : QColor(Qt::black));
    // The world goes back to 0 only when the object really leaves the fillet filter and mixed red
    // is in use; otherwise its lighting is kept here.
    if (myoh && (objFlags(myoh) & kObjFlagFilletFilter)) {
        changeFlags(myoh, 0, kObjFlagFilletFilter);
        if (mixedRedInUse()) obj::set<UInt8>(myoh, kObjKindOfWorld, 0);
    }
    set("letterRGB", 0);
    if (myoh) obj::set<UInt8>(myoh, kObjLetterRGB, 0);
    setH_gammaEnable(myoh);
}

void EditFilter::toLetter(int m) {
    // Letter and fillet call each other with -1, meaning leave your mode but keep my switch.
    // Pressing letter with fillet on: fillet becomes 0, toFillet(-1) sees letter at 1 and calls
    // toLetter(-1), which finds fillet at 0 and goes no deeper. Clearing the switch before the
    // call is what ends the recursion.
    if (get("fillet")) {
        if (m != -1) set("fillet", 0);
        toFillet(-1);
    }
    if (m == 1) {
        setSlider(mSlider3, kNormalMin, kNormalMax, "AT.", "AV.");
        // The letter filter uses only the third slider, so the fourth is disabled and its title
        // emptied until toNormal brings them back.
        setEnabled(mSlider4, false);
        mTitle3_set(QStringLiteral("sensitivity"));
        mTitle4_set(QString());
    } else {
        toNormal();
    }
    setH_gammaEnable(myoh);
}

void EditFilter::toFillet(int m) {
    if (get("letter")) {
        // The mirror of toLetter: letter is cleared before the call, unless this call itself came
        // from there with -1, in which case the newly chosen letter switch must survive.
        if (m != -1) set("letter", 0);
        toLetter(-1);
        set("letterRGB", 0);
        if (myoh) obj::set<UInt8>(myoh, kObjLetterRGB, 0);
    }
    if (m == 1) {
        setSlider(mSlider3, 0, kFilletSensitivityMax, "", "");
        // The upper end comes from the preferences each time the mode is entered, so a changed
        // setting shows at the next switch.
        setSlider(mSlider4, 0, int(prefs::read<SInt32>(kPrefFilletAutoLevelMax)), "", "");
        setEnabled(mButton5, false);
        mTitle3_set(QStringLiteral("sensitivity"));
        mTitle4_set(QStringLiteral("auto level"));
        // Normal mode may have left this title blue for the saturation, so the colour is set back.
        setTitleColor(mTitle4, QColor(Qt::black));
        // Needs the panel's one dictionary to exist, as front() of an empty vector is undefined.
        toFilletFilter(myoh, mFilterArray.front());
    } else {
        set("kindOfWorld", 0);
        toNormal();
    }
    setH_gammaEnable(myoh);
}

void EditFilter::setH_gammaEnable(OBJ** obj) {
    // Either the capture kind or the window-face bit is enough, but DOAL2 together with the RGB
    // controller rules the gamma step out. With capture kind 8 and both of those present, the
    // switch is hidden and the object's gamma word is left as it is.
    const bool hardware = (isPCIVideo == kCaptureKindGamma || (isRenewalWindowFace & kWindowFaceGamma)) &&
                          !(gHasDOAL2 && rgbController());
    if (!hardware) {
        mUpSwitchHidden = 1;
        if (mUpSwitch) mUpSwitch->setVisible(false);
        return;
    }
    const bool show = get("fillet") != 0;
    // Outside fillet mode the step is zeroed before the write below, so the object does not keep
    // the gamma of a mode it has left.
    if (!show) set("HS_tmpGamma", 0);
    mUpSwitchHidden = show ? 0 : 1;
    if (mUpSwitch) mUpSwitch->setVisible(show);
    if (obj) obj::set<UInt16>(obj, kObjGammaStep, UInt16(get("HS_tmpGamma")));
}

} // namespace q7n::params
