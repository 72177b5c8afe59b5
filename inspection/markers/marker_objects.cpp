// Marker objects and their block markers (see marker_objects.h).
#include "inspection/markers/marker_objects.h"

#include <cstring>
#include <string>

#include "camera/camera_worlds.h"
#include "camera/digital_zoom.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "camera/z_focus.h"
#include "files/file_hooks.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/board_view_port.h"
#include "inspection/markers/editor_port.h"
#include "inspection/markers/marker_map.h"
#include "inspection/markers/marker_picture.h"
#include "inspection/markers/marker_search.h"
#include "inspection/markers/position_aid.h"
#include "inspection/markers/robot_markers.h"
#include "inspection/run_results.h"
#include "inspection/view_zoom.h"
#include "machine/auto_adjust_move_point.h"
#include "machine/robo_mk_edit.h"
#include "machine/side_lamp.h"
#include "machine/stage_moves.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/turns/turn_hooks.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/system/hooks.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/alerts.h"

// Set by markerButton and passed to the marker edit panel by updateMarker; 0 until then.
SInt32 gForNewMarkerCm = 0;

namespace q7n::markers {

namespace {

constexpr std::size_t kPrefNewMarkerZoom = 2062; // byte: bit 1 new markers take the digital zoom
constexpr UInt8 kNewMarkerZoomBit = 0x02;
constexpr UInt32 kMarkerTopBits = 0xE0000000;
constexpr SInt16 kMatchByPicture = 2;

std::string markerObjectText(const char* key) {
    return q7n::res::localizedString(key).value_or(key);
}

// The side's table pair of the current side (0 side A, 1 any other side).
MarkerRec* sideTable(long side) {
    // The table holds two records per side, master then second: indices 0 and 1 for side A, 2 and
    // 3 otherwise.
    return &::marker[side == 0 ? 0 : 2];
}

// Marker kinds are negative, so this visits markers of every block. The next link is read after
// the visit, so a visitor must not free or unlink the object.
template <class Visit> void forMarkerObjects(long side, Visit visit) {
    for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o))
        if ((**o).kind < 0) visit(o);
}

} // namespace

BlockMarker* blockMarkerOf(OBJ** object) {
    if (!object || !*object) return nullptr;
    Handle h = q7n::obj::blockMarker(object);
    // A handle too small for a whole BlockMarker counts as none, so callers can read each field.
    // The answer points into the handle's block and goes stale once the block marker is replaced
    // or disposed.
    if (!h || !*h || std::size_t(GetHandleSize(h)) < sizeof(BlockMarker)) return nullptr;
    return reinterpret_cast<BlockMarker*>(*h);
}

void registerMarkerObjects() {
    auto& files = hooks::Hooks<q7n::files::InspectionFileHooks>::get();
    files.markerObjVerUp25 = [] { ::markerObjVerUp25(); };
    files.upDateMarkerV2 = [] { ::upDateMarkerV2(); };
    // The stored form is the per-side marker table, which markerObjVerDown25 fills from the
    // objects.
    files.markersToStoredForm = [] { ::markerObjVerDown25(); };
    // Copies, moves and deletions of the model, and the cell's turns.
    auto& duplicates = q7n::model::dupHooks();
    duplicates.updateMarkerPosition = [](OBJ** o) { ::updateMarkerPosition(o); };
    duplicates.disposeMarker = [](OBJ** o) { ::disposeMarker(o); };
    // Turns and flips of objects.
    q7n::model::turnHooks().resizeMarker = [](OBJ** o) { ::resizeMarker(o); };
}

} // namespace q7n::markers

using namespace q7n::markers;

// Gives the object a fresh block marker with default settings, placed at the object's rectangle
// and move point. The object owns the returned handle through its stored id, so callers must not
// dispose of it.
Handle newBlockMarker(OBJ** object) {
    if (!object || !*object) return nullptr;
    Handle h = NewHandleClear(long(kBlockMarkerSize));
    if (!h) return nullptr;
    // The old block marker goes only after the new handle exists, so a failed allocation leaves
    // the object as it was.
    disposeBlockMarkerHandle(object);
    MarkerRec& m = reinterpret_cast<BlockMarker*>(*h)->marker;
    iniMarker(&m);
    setField<SInt16>(m, kMarkerType, 1);
    setField(m, kMarkerSearchRect, (**object).rect);
    setField<SInt32>(m, kMarkerX, (**object).moveX);
    setField<SInt32>(m, kMarkerY, (**object).moveY);
    setField(m, kMarkerNominalSize, Point{0, 0});
    setField<UInt32>(m, kMarkerFlags, field<UInt32>(m, kMarkerFlags) | kMarkerFlagVirtualCentre);
    // An object with this byte set starts as a picture-matched marker with the lowest shape flag
    // cleared.
    if ((**object).kindByte102) {
        setField<SInt16>(m, kMarkerMatchType, kMatchByPicture);
        setField<UInt8>(m, kMarkerShapeFlags, field<UInt8>(m, kMarkerShapeFlags) & ~1u);
    }
    (**object).blockMarker = q7n::HandleToId(h);
    setObjSymbol(object, "50", 0);
    return h;
}

// Creates the block marker and, for a master or second, overwrites its defaults with the side's
// table record. The table has no entry for a third marker, which keeps the defaults. The side is
// taken from gSide, so the caller must have set it to the object's side.
Handle markerVerUp25(OBJ** object) {
    Handle h = newBlockMarker(object);
    if (!h) return nullptr;
    const short kind = (**object).kind;
    if (kind == kKindMarker1 || kind == kKindMarker2) {
        // Works on a copy, so the colour replacement below does not reach the table.
        MarkerRec m = sideTable(gSide)[kind == kKindMarker1 ? 0 : 1];
        if (field<SInt16>(m, kMarkerColor) == -1) setField<SInt16>(m, kMarkerColor, 0x7FFF);
        reinterpret_cast<BlockMarker*>(*h)->marker = m;
    }
    return h;
}

void markerObjVerUp25() {
    // markerVerUp25 reads gSide, so it is switched for each side and put back at the end.
    const long saved = gSide;
    for (long side : {0L, 1L}) {
        gSide = side;
        forMarkerObjects(side, [](OBJ** o) {
            if ((**o).kind != kKindMarker1 && (**o).kind != kKindMarker2) return;
            // An existing block marker is kept, so a repeated run does not overwrite edited
            // settings.
            if (!blockMarkerOf(o)) markerVerUp25(o);
            // Looked up again, because the creation above can fail.
            if (BlockMarker* bm = blockMarkerOf(o)) bm->aid.word0 = 0;
        });
    }
    gSide = saved;
}

// Copies the first master and the first second of each side, in list order, back to the table.
// Markers of later blocks do not overwrite them, and a side without such a marker keeps its table
// entries.
void markerObjVerDown25() {
    for (long side : {0L, 1L}) {
        bool master = false, second = false;
        forMarkerObjects(side, [&](OBJ** o) {
            const BlockMarker* bm = blockMarkerOf(o);
            if (!bm) return;
            if ((**o).kind == kKindMarker1 && !master) {
                sideTable(side)[0] = bm->marker;
                master = true;
            } else if ((**o).kind == kKindMarker2 && !second) {
                sideTable(side)[1] = bm->marker;
                second = true;
            }
        });
    }
}

// Runs two passes per side, and their order matters: the first clears dot counts that do not
// apply, the second sets the dot count flag wherever a count is left. The other way round, a
// cleared count would still carry the flag.
void upDateMarkerV2() {
    for (long side : {0L, 1L}) {
        forMarkerObjects(side, [](OBJ** o) {
            if ((**o).kind != kKindMarker1 && (**o).kind != kKindMarker2) return;
            BlockMarker* bm = blockMarkerOf(o);
            if (!bm) return;
            MarkerRec& m = bm->marker;
            const UInt32 flags = field<UInt32>(m, kMarkerFlags);
            // The mask covers bits 29 to 31; a record with one of them set is passed over.
            if (!(flags & kMarkerTopBits) && field<SInt16>(m, kMarkerBWType) == 3) {
                setField<SInt32>(m, kMarkerDotCount, 0);
                setField<UInt32>(m, kMarkerFlags, flags | kMarkerFlagsUpdated);
            }
        });
        forMarkerObjects(side, [](OBJ** o) {
            if ((**o).kind != kKindMarker1 && (**o).kind != kKindMarker2) return;
            BlockMarker* bm = blockMarkerOf(o);
            if (bm && field<SInt32>(bm->marker, kMarkerDotCount) != 0)
                setField<UInt32>(bm->marker, kMarkerFlags,
                                 field<UInt32>(bm->marker, kMarkerFlags) | kMarkerFlagDotCount);
        });
    }
}

// Must follow each change of the move point: the marker map takes the nominal position from the
// record first and would otherwise use the old place.
void updateMarkerPosition(OBJ** object) {
    BlockMarker* bm = blockMarkerOf(object);
    if (!bm) return;
    setField<SInt32>(bm->marker, kMarkerX, (**object).moveX);
    setField<SInt32>(bm->marker, kMarkerY, (**object).moveY);
}

// Copies the object's rectangle into the record as its search window and then tells the open
// panel. Objects without a block marker are skipped, the panel included.
void resizeMarker(OBJ** object) {
    BlockMarker* bm = blockMarkerOf(object);
    if (!bm) return;
    setField(bm->marker, kMarkerSearchRect, (**object).rect);
    q7n::markers::editorPort().MarkerEditResizeMarker(object);
}

void disposeMarker(OBJ** object) {
    // The panel is closed before the null test, so this happens even without an object.
    q7n::machine::closeOpenedMarkerEdit();
    if (!object || !*object) return;
    // Master, second and third follow one another in the list: each link of the chain is the
    // next kind down, and the chain ends at the first object that is not.
    short kind = (**object).kind;
    // Starting at a second marker frees its block marker and that of a third right behind it, but
    // not the master's. The objects stay in the list, so reading the next link after the disposal
    // works.
    for (OBJ** o = object; o && kind >= kKindMarker3 && kind <= kKindMarker1 && (**o).kind == kind;
         o = q7n::obj::next(o), --kind)
        disposeBlockMarkerHandle(o);
}

void setMarkerProcPtr(MarkerRec*) {}

// Searches the current side only; the first match in list order wins, and null means the block has
// no such marker.
OBJ** findMarkerObj(short kind, short block) {
    for (OBJ** o = getHeadObjSide(gSide); o; o = q7n::obj::next(o))
        if ((**o).kind == kind && (**o).blockNo == block) return o;
    return nullptr;
}

// Turns an inspection object into the master, second or third marker of its block. The checks with
// a message come before the first change made here, so a refused object keeps its settings.
void changeToMaker(OBJ** object) {
    if (!object || !*object) return;
    const short block = (**object).blockNo;
    OBJ** master = findMarkerObj(-1, block);
    OBJ** second = findMarkerObj(-2, block);
    OBJ** third = findMarkerObj(-3, block);
    auto& board = q7n::inspection::boardViewPort();
    if (!BookingZfocusSta2(object, 1, 4, 0, "Fidential Marker can't be put")) return;
    const Rect tv = q7n::inspection::viewZoomState().tvRect;
    // The object must contain the middle of the view: a view of 640 by 480 at the origin gives v
    // 240, h 320. Point lists v before h.
    const Point centre{short((tv.top + tv.bottom) / 2), short((tv.left + tv.right) / 2)};
    const Rect r = (**object).rect;
    if (!(centre.h >= r.left && centre.h < r.right && centre.v >= r.top && centre.v < r.bottom)) {
        myAlert(getSTR_ByID_ITEM(128, 56).c_str());
        return;
    }
    // True only when two other objects already are master and second, so converting one of these
    // again does not make it a third.
    const bool pair = master && second && master != object && second != object;
    if (block == 0) {
        // Block 0 takes up to three markers; a fourth is refused, while the third itself may be
        // converted again.
        if (pair && third && third != object) {
            myAlert(markerObjectText("cannot change to maker").c_str());
            return;
        }
        if (pair) {
            long flags = 0;
            // The object is checked as the third marker, with corner regions a sixth of the move
            // area wide and high.
            if (!checkMarkersPoints((**master).moveX, (**master).moveY, (**second).moveX, (**second).moveY,
                                    (**object).moveX, (**object).moveY, 6, &flags)) {
                checkMarkersPointsErrorMessage(flags);
                return;
            }
        }
    } else if (pair) {
        // Blocks other than 0 take two markers only.
        myAlert(getSTR_ByID_ITEM(128, 12).c_str());
        return;
    }
    // Testing the zoom flag keeps an object that is already zoomed from being resized a second
    // time.
    if ((q7n::prefs::read<UInt8>(kPrefNewMarkerZoom) & kNewMarkerZoomBit) &&
        !((**object).flags & kObjFlagZoomed)) {
        ReSizeObj(object, 1);
        (**object).flags |= kObjFlagZoomed;
        if (gWorld != gVDWorld) q7n::camera::DZoom2(1);
        disposePicHandle(object);
        board.extenButton(object, 3);
    }
    (**object).inspected = 1;
    (**object).flags &= kMarkerObjectFlagsKept;
    std::memset(reinterpret_cast<char*>(*object) + kObjRollAngle, 0, 4);
    (**object).stampNo = 0;
    (**object).changeBits = 0;
    (**object).filterParam62 = 0;
    (**object).gainSet = 0;
    // Attachments of the former inspection object are freed before the new block marker is made.
    disposePolyHandle(object);
    disposeMaskHandle(object);
    disposeBlockMarkerHandle(object);
    disposeErrPic(object);
    // On failure the kind is not set, so the object does not become a marker without a record.
    if (!newBlockMarker(object)) return;
    // With no other master in the block the object becomes the master (-1), with one it becomes
    // the second (-2), and in block 0 with both it becomes the third (-3).
    if (block == 0 && pair)
        (**object).kind = -3;
    else
        (**object).kind = master && master != object ? short(-2) : short(-1);
    // Comes last, so that the blocks are arranged with the new kind in place.
    q7n::model::dupHooks().arrangeBlock();
}

// Opens the edit panel for a selected marker that is not matched by picture. In every other case,
// including no selection, it closes an open panel.
void updateMarker() {
    OBJ** o = gSelObj;
    auto& editor = q7n::markers::editorPort();
    if (o && *o && (**o).kind < 0) {
        const BlockMarker* bm = blockMarkerOf(o);
        if (!bm || field<SInt16>(bm->marker, kMarkerMatchType) != kMatchByPicture) {
            editor.OpenMarkerEdit(o, gForNewMarkerCm);
            return;
        }
        // A marker whose offset is in use is released only when the answer is 1. The offsets are
        // cleared before Aptp gets the object's move point.
        if (nowPosAiding(o)) {
            if (doCaution5_vuzo("You must release a marker offset to edit it.", "Release", "Cancel", "") ==
                1) {
                ::ClearOffsets();
                Aptp((**o).moveX, (**o).moveY);
            }
        }
    }
    q7n::machine::closeOpenedMarkerEdit();
}

short checkInMarkerButton(WindowRef, Point) {
    updateMarker();
    return 0;
}

// Answers 2 when the picture test was run, even if it found no match, and 0 when the object is not
// a picture-matched marker.
short doEditMarker(WindowRef window, OBJ** object) {
    if (!object || !*object || (**object).kind >= 0) return 0;
    const BlockMarker* bm = blockMarkerOf(object);
    if (!bm || field<SInt16>(bm->marker, kMarkerMatchType) != kMatchByPicture) return 0;
    testMachMarker(window, gWorld, object);
    return 2;
}

// Answers 1 for unusable arguments, the search's own code when the marker is not found, and
// otherwise the result of the size check or 0.
short TestMarker(OBJ** object, WindowRef window, GWorldPtr world, Rect* found, Point* centre) {
    if (!object || !*object || ((**object).flags & kObjFlagHidden) || (**object).kind >= 0) return 1;
    if (!found || !centre) return 1;
    const BlockMarker* bm = blockMarkerOf(object);
    if (!bm) return 1;
    // The search gets a copy of the record, so the test cannot alter the stored marker.
    MarkerRec m = bm->marker;
    auto& board = q7n::inspection::boardViewPort();
    // The zoom is set before the view rectangle is read, so the rectangle belongs to the object's
    // zoom.
    q7n::camera::DZoom2(((**object).flags & kObjFlagZoomed) ? 1 : 0);
    const Rect view = q7n::inspection::viewZoomState().tvRect;
    if (world != gVDWorld) q7n::camera::setZoomRect(view);
    const bool sideLamp = (field<UInt32>(m, kMarkerFlags) & kMarkerFlagSideLamp) != 0;
    // The lamp goes on before the wait, so the picture searched is taken with it lit. Both it and
    // the binarisation debug switch are undone after the search; a return added in between would
    // leave them on.
    if (sideLamp) q7n::machine::setSideLamp(1);
    waittingForMarker();
    markerSearchHooks().setBinarisationDebug(true);
    short code = kMarkerOK;
    const short match = field<SInt16>(m, kMarkerMatchType);
    if (match == kMatchByPicture) {
        Point diff{0, 0};
        // The match gives an offset from the view's middle. In a 640 by 480 view at the origin, an
        // offset of v 5, h -3 puts the centre at v 245, h 317.
        if (calcCenterMarkerDiff(world, object, &diff, getMarkerPercent(object))) {
            *centre = Point{short((view.top + view.bottom) / 2 + diff.v),
                            short((view.left + view.right) / 2 + diff.h)};
            *found = (**object).rect;
            (**object).inspected = 1;
        } else {
            code = kMarkerNotFound;
        }
    } else {
        code = markerSeek(world, &m, found, centre);
        if (code == kMarkerOK) aidVirtualCenter(&m, centre);
    }
    markerSearchHooks().setBinarisationDebug(false);
    if (sideLamp) sideLampOffAfterSearch();
    // A failed search leaves before anything is drawn; the caller must not rely on found and
    // centre then.
    if (code != kMarkerOK) return code;
    board.drawCrossLine(reinterpret_cast<CGrafPtr>(world), found, 1);
    gWorld2gMainWin(world);
    (void)window;
    // Only match types 0 and 1 have their found box checked for size; for the others finding the
    // marker is enough.
    if (match == 0 || match == 1) return markerSize(&m, found);
    return 0;
}

// Brings the record's match type in line with the object's kindByte102. An object that is no
// marker but has a block marker keeps its record, though the panel still closes and the answer is
// true.
Boolean doChangeMarkerMacthType(OBJ** object) {
    BlockMarker* bm = blockMarkerOf(object);
    if (!bm) {
        myAlert("Don't change to macth type");
        return false;
    }
    if ((**object).kind < 0) {
        MarkerRec& m = bm->marker;
        setField<SInt16>(m, kMarkerMatchType, (**object).kindByte102 ? kMatchByPicture : SInt16(0));
        setField<UInt8>(m, kMarkerShapeFlags, field<UInt8>(m, kMarkerShapeFlags) & ~1u);
    }
    q7n::machine::closeOpenedMarkerEdit();
    return true;
}

void MKHandleMouseDown(Point, short) {
    // The click is placed where the mouse is in the main window: the buttons and the live view
    // are both in its coordinates.
    Point where{};
    {
        const q7n::qd::SavedPort saved(gMainWin ? GetWindowPort(gMainWin) : nullptr,
                                       q7n::qd::IfNoneWasCurrent::leaveAsIs);
        GetMouse(&where);
    }
    auto& board = q7n::inspection::boardViewPort();
    // The buttons are tested before the view; 6 and 7 only leave a request in editRobotEvent.
    const short button = board.mainButtonAt(where);
    if (button == 6) {
        editRobotEvent = 1;
        return;
    }
    if (button == 7) {
        editRobotEvent = 2;
        return;
    }
    const Rect tv = q7n::inspection::viewZoomState().tvRect;
    // Clicks outside the live view are ignored, its right and bottom edges included.
    if (!(where.h >= tv.left && where.h < tv.right && where.v >= tv.top && where.v < tv.bottom)) return;
    Rect r{0, 0, 0, 0};
    // The selected object's rectangle is replaced only when getGrayRect delivers one; the open
    // panel is then told.
    if (!board.getGrayRect(where, &r) || !gSelObj) return;
    (**gSelObj).rect = r;
    q7n::markers::editorPort().MarkerEditResizeMarker(gSelObj);
}

void MKIdle() {
    doSGIdle(nullptr, 0);
}
