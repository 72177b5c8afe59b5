// The extension buttons and the re-check. Invariants kept by every command:
//  - the current port's clip is what it was on entry;
//  - a re-check leaves gRechekStart, gRechekStart10 and gRechekStart20 clear, Analysis 0, and
//    every object's picture slots and count as they were (the current-picture re-check lends the
//    chosen picture to slot 0 only while the object is judged);
//  - a pack's lighting index and an OCR object's lighting go back to 0 after their pass.
#include "editor/boardview/exten_buttons.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "camera/camera_kind.h"
#include "camera/digital_zoom.h"
#include "camera/doal_flags.h"
#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/up_down_cam.h"
#include "camera/vd_video.h"
#include "checks/matching/ocr_check.h"
#include "checks/measure/length_measure.h"
#include "checks/measure/solder_ball_check.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/preview_port.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/recheck_message.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/zoom_attribute.h"
#include "imaging/filters/red_world.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/cell_aid.h"
#include "inspection/check_one.h"
#include "inspection/fillet/fillet_leads.h"
#include "inspection/fillet/fillet_lighting.h"
#include "inspection/markers/marker_objects.h"
#include "inspection/run/check_obj_one.h"
#include "inspection/run/run_arming.h"
#include "inspection/run/step_machine.h"
#include "inspection/run_results.h"
#include "inspection/run_state.h"
#include "inspection/view_zoom.h"
#include "machine/command_channel.h"
#include "machine/controller_flags.h"
#include "machine/lighting_state.h"
#include "machine/side_lamp.h"
#include "machine/side_white_led.h"
#include "model/objects/board_display.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/obj_cache.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/pack_judge.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/system/clock.h"
#include "platform/toolbox/event_wrappers.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/regions.h"
#include "platform/ui/keyboard_mouse.h"

// Carries out the board view's extension commands for one object: re-checking the selected objects
// or the current picture, adding a picture, cutting the object, and stepping through its pictures.
// extenButton is the only way in; it picks the handler, and the handler's answer is the button
// number whose highlight is cleared at the end. Both re-checks set up the light first, then grab a
// picture under it, then judge, because a judgement reads whatever the worlds hold at that moment.
// The handlers share their state through globals, above all gSelPicNum for the picture shown,
// gWantsWorld for the full-field light and Analysis for the way of judging.
Q7N_HOOK_BAG(q7n::boardview::RecheckServices)

namespace q7n::boardview {
namespace {

// The work mark of the filter editor's working copy.
constexpr SInt32 kWorkingCopyMark = 0x74704F6A; // 'tpOj'
constexpr UInt32 kColourPickUp = 0x200;         // flags bit 9
constexpr int kLightingPasses = 9;              // lighting indices 0 to 8
constexpr UInt32 kStepDelayTicks = 30;
constexpr UInt32 kShortestStepTicks = 5;
constexpr int kMessageList = 138;
constexpr int kMessageRecheckSelected = 7;
constexpr int kMessageRecheckCurrent = 9;

// The clip of the current port, put back when the command ends.
class SavedClip {
public:
    // GetClip copies into an existing region, so the region is allocated first. Both GetClip and
    // SetClip act on the port that is current at the call, so a command must end with the same
    // port it began with.
    SavedClip() : rgn_(NewRgn()) { GetClip(rgn_); }
    ~SavedClip() {
        SetClip(rgn_);
        DisposeRgn(rgn_);
    }
    // The object owns its region; a copy would dispose of the same handle a second time.
    SavedClip(const SavedClip&) = delete;
    SavedClip& operator=(const SavedClip&) = delete;

private:
    RgnHandle rgn_;
};

bool rgbDOAL() {
    return gHasDOAL2 && gMMCBIs198_RGB;
}
bool sideWhiteWithMain() {
    return ::IsSideWLEDSimultaneousLighting() != 0;
}
// While this holds, the selected re-check takes gSelObj alone, whatever its selected and hidden
// flags say.
bool analysing() {
    return analyzeFromVuzo != 0;
}
// With a single shared world, zoom is a setting of the picture and DZoom2 must be switched for
// each object; with two worlds the zoomed picture has a world of its own.
bool oneWorld() {
    return gWorld == gVDWorld;
}
bool zoomAttr(OBJ** o) {
    return ((**o).flags & kObjFlagZoomed) != 0;
}
bool isPack(OBJ** o) {
    return (**o).kind == kKindPACK;
}
bool packEditing(OBJ** o) {
    return ((**o).flags204 & kObjFlags204PackUnderEdit) != 0;
}
// A pack whose children are judged with it: not open for editing, with a readable symbol record.
bool closedPack(OBJ** o) {
    // An object that is no pack, or is open for editing, leaves here before its symbol record is
    // touched. For the others kSymMake runs before the count, even when the answer turns out
    // false.
    if (!isPack(o) || packEditing(o)) return false;
    SymObject(o, kSymMake, nullptr);
    return SymObject(o, kSymCount, nullptr) > 0;
}
// For questions whose answer is the return value alone: the operation gets a zero to work on, and
// what it writes there is dropped. Operations that need an input, such as a lighting index, call
// SymObject directly.
long symAsk(OBJ** o, long op) {
    SInt32 value = 0;
    return SymObject(o, op, &value);
}
void showMessage(int index) {
    const std::string text = res::indString(kMessageList, index).value_or("");
    q7n::model::boardDisplay::drawMsg(text);
}
void clearResult(OBJ** o) {
    (**o).inspected = 0;
    (**o).flags &= ~UInt32(kObjFlagNG);
    (**o).ngCode = 0;
}
void clipToTv() {
    const Rect tv = inspection::viewZoomState().tvRect;
    ClipRect(&tv);
}
// The grabber idles the frames a lighting change needs to reach the picture.
void idleForLighting() {
    // The conditional binds looser than the ors, so any one of the three camera tests gives 6
    // idles and none of them gives 3.
    const int n = isUSB3Video != 0 || isPCIVideo == 8 || isPCIVideo == 16 ? 6 : 3;
    for (int i = 0; i < n; ++i) sgidle();
}
void sideLampForFullField() {
    if (rgbDOAL()) {
        q7n::machine::setSideLamp(1);
        gSideLampFF_Mode = true;
    } else {
        q7n::machine::setSideLamp(2);
    }
}
// The DOAL full-field light on, the steady lights off first; each state follows the command sent.
void fullFieldOn() {
    // The state flag makes repeated requests free: once the light is on, no command is sent again.
    if (gDOAL_FF_Stat) return;
    if (gDOAL_Stat) {
        sendToRobot("O-19\r");
        gDOAL_Stat = 0;
    }
    if (rgbDOAL()) {
        sendToRobot("O-20\r");
        // The lamp that wantFullField has just set goes out with the steady lights and comes back
        // at 1 after O21.
        q7n::machine::setSideLamp(0);
        if (gHML_GREEN_STAT) {
            sendToRobot("O-22\r");
            gHML_GREEN_STAT = 0;
        }
        if (gHML_BLUE_STAT) {
            sendToRobot("O-24\r");
            gHML_BLUE_STAT = 0;
        }
    } else if (gWLED_Stat) {
        sendToRobot("O-20\r");
        gWLED_Stat = 0;
        if (sideWhiteWithMain()) SIDE_WLED_OFF();
    }
    sendToRobot("O21\r");
    if (rgbDOAL()) {
        q7n::machine::setSideLamp(1);
        sendToRobot("O23\r");
    }
    if (sideWhiteWithMain()) SIDE_WLED_FF_ON();
    gDOAL_FF_Stat = 1;
}
// DOAL wanted: the first object asking for it switches the full-field light on.
void wantFullField() {
    // 1 means the light is wanted but no frame was taken under it yet; grabFullFieldFrame raises
    // it to 2, and later steps test for more than 1 before relying on that frame.
    gWantsWorld = 1;
    sideLampForFullField();
    fullFieldOn();
}
// The frame under the full-field light into the board world, and its red-light twin.
void grabFullFieldFrame(WindowRef window) {
    // Straight after wantFullField the value is 1 and the grab waits for the light; at 2 the wait
    // is skipped.
    if (gWantsWorld <= 1) idleForLighting();
    gWantsWorld = 2;
    VDWorld2World();
    ::CaptureRedScreen(window);
}

// The up-down camera at the field's manual focus height, else the field's autofocus.
void focusField(OBJ** o) {
    const LongPoint field{(**o).moveX, (**o).moveY};
    // An answer below 1 from the manual height means it was not applied, and only then does the
    // autofocus run.
    if (zFocusUpDownCell(field, 1) < 1) zAutoFocusUpDownCell(field, 3);
}

// Markers are tested on their own, without lighting passes or pictures. The rectangle and centre
// found are dropped here, and the command comes back unchanged so that its button is released.
SInt16 testMarker(OBJ** o, WindowRef window, SInt16 command) {
    Rect found{};
    Point centre{};
    TestMarker(o, window, zoomAttr(o) ? gVDWorld : gWorld, &found, &centre);
    return command;
}

// An IC gap object that checks the fillets inside: its fillet-inclusion object.
OBJ** filletInclusion(OBJ** o) {
    // Null for other kinds and for a gap without the fillet flag. The full-field step reads the
    // returned object's worldNo, while the colour step only asks whether there is one.
    if ((**o).kind != kKindICGAP || !((**o).flags & kObjFlagGapIncludesFillets)) return nullptr;
    OBJ** pack = nullptr;
    return CheckIncudeFilletRect(o, &pack);
}

void drawCurrentPicture(WindowRef window, OBJ** o) {
    Rect drawn{};
    preViewPic2(o, gSelPicNum, gPreviewRect, &drawn, 1, 1, window ? GetWindowPort(window) : nullptr);
}

// ---- command 1: the selected objects -------------------------------------------------------

struct SelectedRecheck {
    WindowRef window;
    OBJ** start;
    bool analysing;
    OBJ** selected;
    bool doal = false;
    bool captured = false; // a frame is in the board world for capturedIndex
    bool everCaptured = false;
    int capturedIndex = 0;

    bool toCheck(OBJ** o) const {
        if (analysing) return o == gSelObj;
        // Comparing both bits at once demands selected set and hidden clear: a selected but hidden
        // object yields both bits, which is not equal, and is passed over.
        return ((**o).flags & (kObjFlagSelected | kObjFlagHidden)) == kObjFlagSelected;
    }
    bool packWantsWorld(OBJ** o) const {
        if (!closedPack(o)) return false;
        // The reset must succeed before the worlds are counted; a negative answer ends the test
        // with false.
        return symAsk(o, kSymReset) >= 0 && SymObject(o, kSymCountWorlds, nullptr) > 0;
    }
};

// Step 5: the DOAL lighting for the objects that ask for it; every object's result cleared.
void prepareFullField(SelectedRecheck& r) {
    for (OBJ** o = r.start; o; o = obj::next(o)) {
        if (!r.toCheck(o)) continue;
        bool wants = r.packWantsWorld(o) || (**o).worldNo != 0;
        // Each chosen object is cleared, not just those that want the light, since the passes
        // later read the NG flag as the result of this run.
        clearResult(o);
        if ((**o).kind == kKindICGAP) {
            (**o).flags &= ~kObjFlagBit28;
            if (OBJ** inc = filletInclusion(o); inc && (**inc).worldNo != 0) wants = true;
        }
        // The light is switched once, but the walk goes on so that the remaining objects are
        // cleared too.
        if (wants && !r.doal) {
            r.doal = true;
            wantFullField();
        }
    }
}

// Step 7: the colour grab for the objects that ask for it. False when a pack's record cannot be
// read (the re-check ends then).
bool prepareColourGrab(SelectedRecheck& r) {
    for (OBJ** o = r.start; o; o = obj::next(o)) {
        if (!r.toCheck(o)) continue;
        bool wants = ((**o).flags & kColourPickUp) != 0 || filletInclusion(o) != nullptr;
        if (isPack(o) && !packEditing(o)) {
            SymObject(o, kSymMake, nullptr);
            // Leaving here skips the objects further down the list, whose old results stay as they
            // were.
            if (SymObject(o, kSymCount, nullptr) <= 0) return false;
            if (!packEditing(o) && symAsk(o, kSymReset) >= 0 && SymObject(o, kSymCountBit9, nullptr) > 0)
                wants = true;
        }
        if (wants && !r.captured) {
            sideLampForFullField();
            doSGUnPause();
            if (!oneWorld()) {
                if (VDVideo* cam = GetFrontWindowVideoClass())
                    for (int i = 0; i < 3; ++i) cam->CaptureCapture();
                const short zoom = getNowDZoom2();
                // The red grab is made without digital zoom, and the zoom found before it is put
                // back straight after.
                DZoom2(0);
                ::CaptureRedScreen(r.window);
                DZoom2(static_cast<unsigned char>(zoom));
            }
            q7n::machine::setSideLamp(0);
            if (rgbDOAL()) gSideLampFF_Mode = false;
            // Declares the picture for lighting index 0 present, so the first pass skips
            // preparPicGet2 until an object needs another index.
            r.captured = r.everCaptured = true;
            r.capturedIndex = 0;
        }
        clearResult(o);
    }
    return true;
}

void showSelectedResult(const SelectedRecheck& r, OBJ** lastNG, OBJ** lastGood) {
    if (OBJ** sel = r.selected) {
        // The low 16 bits of refCon hold the picture to show: 0x00030002 would give picture 2. A
        // selected object judged good had refCon set to 0 in the passes, so it shows its first
        // picture.
        gSelPicNum = SInt16((**sel).refCon & 0xFFFF);
        if (obj::next(sel) || obj::prev(sel)) DrawPreviewPictureSlider(sel, gSelPicNum);
        rechekResultMessage(sel);
        return;
    }
    OBJ** shown = nullptr;
    for (OBJ** o = r.start; o; o = obj::next(o))
        if (r.toCheck(o) && ((**o).flags & kObjFlagNG)) shown = o;
    // Without a selection the last NG object in list order is shown; if none is flagged now, the
    // last one judged NG during the passes, and failing that the last good one.
    if (!shown) shown = lastNG ? lastNG : lastGood;
    if (shown) rechekResultMessage(shown);
}

SInt16 recheckSelected(WindowRef window, OBJ** obj, SInt16 command) {
    if (obj::isMarker(obj)) return testMarker(obj, window, command);
    focusField(obj);
    gRedWorldPtr = nullptr;
    Analysis = 0;
    clipToTv();
    // Raised before any light or grab, and lowered on both ways out below; a new early return
    // after this line has to lower them as well.
    gRechekStart = gRechekStart10 = gRechekStart20 = 1;
    turboSwOff();
    arrangeForSloderBallType();

    // The filter editor's working copy is recognised by its refCon, and the walk then starts at
    // that object instead of the head of the board's list. The mark is read here, before the
    // passes can set refCon to 0.
    SelectedRecheck r{window, (**obj).refCon == kWorkingCopyMark ? obj : getHeadObj(), analysing(), gSelObj};
    const short zoom = getNowDZoom2();
    VDVideo* camera = GetFrontWindowVideoClass();
    const std::uint64_t started = time::microseconds();

    // One of two preparations supplies the first frame. The full-field grab already includes the
    // red picture, so the colour grab runs only when no object asked for the full-field light.
    if (gHasDOAL) prepareFullField(r);
    if (r.doal) {
        grabFullFieldFrame(window);
        r.captured = r.everCaptured = true;
        r.capturedIndex = 0;
    } else if (!prepareColourGrab(r)) {
        gRechekStart = gRechekStart10 = gRechekStart20 = 0;
        return command;
    }
    // Both collections are emptied before the passes, filled as objects are judged, and worked
    // through once after the last pass.
    LengthMeasure_ClearRecheckObject();
    recheckServices().StereoMatchingAsync_ClearRecheckObj();

    OBJ** lastNG = nullptr;
    OBJ** lastGood = nullptr;
    bool first = true;
    GWorldPtr used = gWorld;
    // Lighting is the outer loop so that objects sharing an index are judged together. An ordinary
    // object with gainSet 3 is skipped in passes 0 to 2 and judged in pass 3; a pack is visited in
    // each pass where the count for that index is above 0.
    for (int j = 0; j < kLightingPasses; ++j) {
        for (OBJ** o = r.start; o; o = obj::next(o)) {
            if (!r.toCheck(o)) continue;
            bool packLit = false;
            long packWorld = 0;
            if (isPack(o) && !packEditing(o)) {
                SInt32 lighting = j;
                if (SymObject(o, kSymCountGain, &lighting) <= 0) continue;
                packLit = true;
                (**o).gainSet = SInt16(j);
            }
            // An OCR object that came out NG is tried again under lighting 1, 2 and so on. Once it
            // reads well the flag is clear and no further lighting is set for it.
            const bool ocrLit = (**o).kind == kKindOCR && ((**o).flags & kObjFlagNG) && j != 0;
            if (ocrLit) OCR_SetInspectionLighting(o, SInt16(j));
            // The lighting lent to an OCR object has to be taken back on this way out too, or it
            // would keep the trial index.
            if ((**o).gainSet != j) {
                if (ocrLit) OCR_SetInspectionLighting(o, 0);
                continue;
            }
            // The prepared frame fits index 0 only. At the first object with another index it is
            // given up for good: captured is not set again, so from then on each object fetches
            // its own picture.
            if (r.captured && r.capturedIndex != j) {
                gRedWorldPtr = nullptr;
                doSGUnPause();
                r.captured = false;
            }
            if (first && !r.analysing) showMessage(kMessageRecheckSelected);
            first = false;

            GWorldPtr world = gWorld;
            const short before = getNowDZoom2();
            if (oneWorld())
                DZoom2(zoomAttr(o) ? 1 : 0);
            else if (GWorldPtr fits = SwitchZoomUnZoomV3(o))
                world = fits;
            if (!r.captured) {
                if (packLit) {
                    SInt32 lighting = j;
                    packWorld = SymObject(o, kSymWorldOfGain, &lighting);
                }
                // The world of the pack's children at this lighting is lent to the pack for the
                // grab alone. With packWorld 2, preparPicGet2 sees worldNo 2, and the pack's own
                // number returns right after.
                const UInt8 savedWorld = (**o).worldNo;
                if (packLit && packWorld > 0) (**o).worldNo = UInt8(packWorld);
                preparPicGet2(o, r.analysing ? 0 : 1);
                (**o).worldNo = savedWorld;
                if (packLit && packWorld > 0) {
                    if (GWorldPtr lit = GetTargetWorld(1, 1)) VDWorld2World(lit, gVDWorld);
                    VDWorld2World();
                }
            }
            // In a shared world a changed zoom leaves the window showing the old picture, so it is
            // redrawn; an unchanged zoom needs nothing.
            if (oneWorld() && getNowDZoom2() != before) gWorld2gMainWin(nullptr);
            if ((**o).kind == kKindCELLA) {
                clearCellAidAll();
                obj::set<SInt8>(o, kObjBump, 0);
            }
            (**o).inspected = 0;
            if (r.doal && (**o).worldNo == 0 && gWantsWorld > 1) {
                if (GWorldPtr lit = GetTargetWorld(1, 1)) VDWorld2World(lit, gVDWorld);
                VDWorld2World();
            }
            used = world;
            // A pack open for editing is not judged, yet it counts as carried: it is still
            // registered below and its present NG flag is used.
            OBJ** carried = o;
            if (!packEditing(o)) carried = checkObjects(window, world, o);
            Analysis = 0;
            // A null answer ends this lighting pass only; the next index starts again from the
            // head of the walk. The lent lighting is put back first because the break skips the
            // lines at the end of the loop.
            if (!carried) {
                if (packLit) (**o).gainSet = 0;
                if (ocrLit) OCR_SetInspectionLighting(o, 0);
                break;
            }
            if (isPack(o))
                recheckServices().StereoMatchingAsync_AddSymbolObject(o);
            else
                recheckServices().StereoMatchingAsync_AddObject(o);
            LengthMeasure_AddRecheckObject(o);
            const bool ng = ((**o).flags & kObjFlagNG) != 0;
            if (o == r.selected && !ng) (**o).refCon = 0;
            (ng ? lastNG : lastGood) = o;
            if (packLit) (**o).gainSet = 0;
            if (ocrLit) OCR_SetInspectionLighting(o, 0);
        }
    }

    // Runs after all passes because it works on the objects gathered in them. The world is the one
    // used for the last object judged, or gWorld when none was.
    recheckServices().StereoMatchingAsync_RecheckObj(window, used, Analysis);
    LengthMeasure_RecheckObjects();
    gRechekStart = gRechekStart10 = gRechekStart20 = 0;
    // With the option key down the elapsed time is shown. The clock started after focusing, so it
    // covers lights, grabs and judgements but not the focus movement.
    if (checkKey(kKeyMaskOption)) {
        char text[64];
        std::snprintf(text, sizeof text, "%ld usec", long(time::microseconds() - started));
        q7n::model::boardDisplay::drawMsg(text);
    }
    // -1 means there was no zoom to remember, so none is set.
    if (zoom != -1) DZoom2(static_cast<unsigned char>(zoom));
    if (r.everCaptured && camera) camera->CaptureCapture();

    showSelectedResult(r, lastNG, lastGood);
    if (r.analysing)
        doSGUnPause(0);
    else
        endPicGet(0);
    return command;
}

// ---- commands 2 and 1002: the current object with its current picture ------------------------

bool noPictureKind(SInt16 kind) {
    // For these kinds recheckCurrent makes no first judgement when the object has no pictures;
    // they go straight to judgeWithCurrentPicture.
    return kind == kKindICGAP || kind == kKindCELLA || kind == kKindSOLD || kind == kKindSOLDM ||
           kind == kKindPACK;
}

// Judges the object with the current picture alone, lent to slot 0 for the judgement.
void judgeWithCurrentPicture(OBJ** o) {
    const SInt16 count = (**o).picNum;
    if (count <= 0) {
        if (!packEditing(o)) checkObjOne(o);
        return;
    }
    // Brings the shown picture number into range without changing gSelPicNum: with 3 pictures, 5
    // becomes 2 and -1 becomes 0.
    SInt16 index = gSelPicNum >= count ? SInt16(count - 1) : gSelPicNum;
    if (index < 0) index = 0;
    // Slot 0 is remembered by its id, so it can be put back exactly even if its picture was never
    // loaded.
    const UInt32 firstSlot = obj::picSlotId(o, 0);
    PicHandle current = obj::picSlot(o, index);
    if (!current) current = GetCurrentPicture(o, index);
    obj::setPicSlot(o, 0, current);
    (**o).picNum = 1;
    // A chip is judged with its full set of pictures, so slot and count return before the
    // judgement; the restore at the end then repeats the same values.
    if ((**o).kind == kKindCHIP) {
        obj::setPicSlotId(o, 0, firstSlot);
        (**o).picNum = count;
    }
    if (!packEditing(o)) checkObjOne(o);
    // Slot and count must both return, or the object would lose its first picture or forget the
    // others.
    obj::setPicSlotId(o, 0, firstSlot);
    (**o).picNum = count;
}

SInt16 recheckCurrent(WindowRef window, OBJ** o, SInt16 command) {
    if (obj::isMarker(o)) return testMarker(o, window, command);
    arrangeForSloderBallType();
    focusField(o);
    gRedWorldPtr = nullptr;
    clipToTv();
    showMessage(kMessageRecheckCurrent);
    if ((**o).kind == kKindCELLA) {
        clearCellAidAll();
        obj::set<SInt8>(o, kObjBump, 0);
    }
    // Holding the mouse button as the command starts selects mode 2 for this judgement, otherwise
    // 1. It is reset to 0 before the result message.
    Analysis = Button() ? 2 : 1;
    turboSwOff();
    if (oneWorld()) DZoom2(zoomAttr(o) ? 1 : 0);

    bool wants = (**o).worldNo != 0;
    if (!wants && closedPack(o))
        wants = symAsk(o, kSymReset) >= 0 &&
                (SymObject(o, kSymCountWorlds, nullptr) > 0 || SymObject(o, kSymCountBit9, nullptr) > 0);
    // Here the wait for the light is made each time, even if the light was already on, and
    // gWantsWorld stays at 1.
    if (wants && gHasDOAL) {
        wantFullField();
        idleForLighting();
        VDWorld2World();
        ::CaptureRedScreen(window);
    }
    clearResult(o);

    preparPicGet(o);
    // The separate red picture needs both the object's flag and the operator's preference.
    if (((**o).flags & kColourPickUp) && prefs::read<SInt16>(kPrefPickUpRedCapture) != 0) {
        sideLampForFullField();
        for (int i = 0; i < 3; ++i) CaptureCenter();
        GetRedWorld(Boolean(true));
    }
    (**o).inspected = 0;
    if ((**o).picNum == 0 && !noPictureKind((**o).kind)) checkObjOne(o);
    if (oneWorld()) gWorld2gMainWin(nullptr);
    judgeWithCurrentPicture(o);

    endPicGet(0);
    Analysis = 0;
    rechekResultMessage(o);
    // Command 2 keeps the result in view until a mouse event; the no-wait form returns at once,
    // with the same judgement behind it.
    if (command == kExtenRecheckCurrent) {
        sgidle();
        my_RunCurrentEventLoop(0);
        waitMouseEvent();
    }
    return command;
}

// ---- command 3: a new picture ------------------------------------------------------------

SInt16 addPicture(WindowRef window, OBJ** o, SInt16 command) {
    gIsTempSizeChange = 1;
    preparPicGet(o);
    // The zoomed picture comes from gVDWorld only when the two worlds differ; with a shared world
    // the zoom is already in gWorld.
    addObjPicture2(zoomAttr(o) && !oneWorld() ? gVDWorld : gWorld);
    endPicGet(0);
    // Selects the last picture after the grab: with 4 pictures, number 3. If the object still has
    // none, the number is held at 0.
    gSelPicNum = SInt16((**o).picNum - 1);
    if (gSelPicNum < 0) gSelPicNum = 0;
    drawCurrentPicture(window, o);
    DrawPreviewPictureSlider(o, gSelPicNum);
    ++upeddata;
    return command;
}

// ---- commands 5, 6 and 100: picture stepping -----------------------------------------------

SInt16 stepPictures(WindowRef window, OBJ** o, SInt16 command) {
    if (command == kExtenNextPicture) ++gSelPicNum;
    if (command == kExtenPreviousPicture) --gSelPicNum;
    UInt32 delay = kStepDelayTicks;
    const SInt16 count = (**o).picNum;
    // The upper limit comes first, so that an object without pictures goes to -1 here and is
    // lifted to 0 by the next line.
    if (gSelPicNum > count - 1) gSelPicNum = SInt16(count - 1);
    if (gSelPicNum < 0) gSelPicNum = 0;
    drawCurrentPicture(window, o);
    // The answer goes to hiliteButton2, so a redraw, or a step on an object without pictures,
    // passes 4 there in place of its own number.
    if (command == kExtenRedrawPicture || count <= 0) return 4;
    UInt32 last = time::ticks();
    while (Button()) {
        const bool atEnd = command == kExtenNextPicture ? gSelPicNum >= count - 1 : gSelPicNum <= 0;
        if (atEnd) break;
        if (time::ticks() - last > delay) {
            // Holding the button speeds the stepping up: the waits are 30, 15, 7 and then 5 ticks,
            // as half of 7 would fall below the shortest step.
            delay = std::max<UInt32>(delay / 2, kShortestStepTicks);
            gSelPicNum = SInt16(gSelPicNum + (command == kExtenNextPicture ? 1 : -1));
            drawCurrentPicture(window, o);
            // Taken after the drawing, so a slow picture still stays on view for the whole delay.
            last = time::ticks();
            continue;
        }
        time::sleepTicks(1);
    }
    return command;
}

bool enabled(SInt16 command) {
    switch (command) {
    // The no-wait form has no button of its own and follows the state of command 2's button.
    case kExtenRecheckCurrentNoWait:
        return previewButtonsPort().getEnabled2(kExtenRecheckCurrent);
    case kExtenRecheckSelected:
    case kExtenRecheckCurrent:
    case kExtenAddPicture:
    case kExtenTrash:
    case kExtenNextPicture:
    case kExtenPreviousPicture:
        return previewButtonsPort().getEnabled2(command);
    default:
        // The redraw has no button of its own.
        return true;
    }
}

} // namespace

SInt16 extenButton(WindowRef window, OBJ** obj, SInt16 command) {
    SavedClip clip;
    // Runs before the button is asked, so it happens for a disabled command as well.
    if (command != 0 && obj) disposeExpHandleGroup(obj);
    SInt16 result = 0;
    if (obj && enabled(command)) {
        switch (command) {
        case kExtenRecheckSelected:
            result = recheckSelected(window, obj, command);
            break;
        case kExtenRecheckCurrent:
        case kExtenRecheckCurrentNoWait:
            result = recheckCurrent(window, obj, command);
            break;
        case kExtenAddPicture:
            result = addPicture(window, obj, command);
            break;
        case kExtenTrash:
            previewButtonsPort().hiliteButton2(kExtenTrash, true);
            // The object may be gone after the cut, so nothing below uses it, and the answer is 0
            // instead of the command.
            doCut(obj);
            result = 0;
            break;
        case kExtenNextPicture:
        case kExtenPreviousPicture:
        case kExtenRedrawPicture:
            result = stepPictures(window, obj, command);
            break;
        default:
            result = command;
            break;
        }
    }
    // Reached on each path: without an object, or with a disabled button, the result is still 0
    // and that number is passed.
    previewButtonsPort().hiliteButton2(result, false);
    return result;
}

} // namespace q7n::boardview
