// The mouse-down dispatch of the board view.
#include "editor/boardview/mouse_down.h"

#include <algorithm>
#include <cmath>

#include "camera/live_capture.h"
#include "camera/live_hooks.h"
#include "camera/live_view_step.h"
#include "checks/color/replace_colour_edit.h"
#include "checks/learndiff/hist_board.h"
#include "checks/learndiff/hist_editor_entry.h"
#include "checks/measure/length_links.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/drag_apply.h"
#include "editor/boardview/drag_tracking.h"
#include "editor/boardview/draw_hooks.h"
#include "editor/boardview/draw_new_objects.h"
#include "editor/boardview/draw_pass.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/exten_buttons.h"
#include "editor/boardview/filter_chain.h"
#include "editor/boardview/handle_ops.h"
#include "editor/boardview/key_moves.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/object_clipboard.h"
#include "editor/boardview/object_state.h"
#include "editor/boardview/picture_list.h"
#include "editor/boardview/preview_port.h"
#include "editor/boardview/preview_strip.h"
#include "editor/boardview/refind.h"
#include "editor/boardview/take_pictures.h"
#include "editor/boardview/view_hooks.h"
#include "editor/boardview/view_navigation.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/fill/color_markers.h"
#include "imaging/pixels/live_view_worlds.h"
#include "inspection/markers/marker_objects.h"
#include "machine/aging_test.h"
#include "machine/calibration_port.h"
#include "machine/machine_events.h"
#include "model/objects/board_display.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/edit_hooks.h"
#include "model/objects/group_numbers.h"
#include "model/objects/group_record.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/shell_state.h"
#include "model/stamps/stamp_life.h"
#include "model/turns/pict_marks_impl.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rect_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/system/alert_hook.h"
#include "platform/system/clock.h"
#include "platform/system/text_encoding.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "platform/ui/alerts.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/sounds.h"

Q7N_HOOK_BAG(q7n::boardview::MouseDownHooks)

namespace q7n::boardview {

namespace {

constexpr SInt16 kSelectHoldTicks = 36;
constexpr short kIconReleasedOn = 7;
// Together 0x580; one of these bits is enough for a double click on the preview to be swallowed
// without editing.
constexpr UInt16 kDownNoPictureEdit = 0x80 | 0x100 | 0x400; // +204 bits 7, 8 and 10
constexpr long kLengthLinkType = 15;

Rect downTvRect() {
    return ::tvRect;
}

// The toolbox's point test for rectangles the board view computes on the way.
bool downIn(Point p, const Rect& r) {
    return PtInRect(p, &r) != 0;
}

bool downUsesStampPics(OBJ** o) {
    return ((**o).flags & kObjFlagStampPicLocked) != 0;
}

// Walks the whole list, so selected objects that are hidden or belong to another field count too.
// Callers compare the result before and after a change to see whether the selection went from none
// to some or back.
long selectedCount() {
    long n = 0;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) n += ((**o).flags & kObjFlagSelected) != 0;
    return n;
}

// The press near the top-left corner of a part-2 hit's display frame resizes from that corner.
bool nearTopLeft(OBJ** o, Point p) {
    // For a rolled frame the press is turned about the frame's centre first, so that it can be
    // compared with the corner of the stored frame.
    const Rect f = (**o).viewRect;
    if ((**o).rollAngle != 0 && (**o).rollRectFlag == 0 && (**o).kind != kKindLBADM)
        p = turnPointAbout(p, DoublePoint{(f.top + f.bottom) / 2.0, (f.left + f.right) / 2.0},
                           (**o).rollAngle);
    // With the corner at h 100, v 50, presses from 95 to 105 and from 45 to 55 count, both ends
    // included.
    return std::abs(p.h - f.left) <= 5 && std::abs(p.v - f.top) <= 5;
}

// Step 3's double click. *handled tells whether the press ends here.
Boolean doubleClick(WindowPtr window, Point pt, bool* handled) {
    *handled = true;
    // handled starts out true, so each return on the way ends the press; only the fall-through at
    // the bottom, with neither a selected nor a packed-in object, hands it on to the later steps
    // of moveRect.
    OBJ** sel = gSelObj;
    const Rect preview = gPreviewRect;
    if (PtInRect(pt, &preview) && sel && (**sel).picNum > 0) {
        if (checkKey(kKeyMaskControl)) return true;
        if ((**sel).flags204 & kDownNoPictureEdit) return true;
        // The strip lies inside the preview, so it is tested before the picture edit, which would
        // otherwise take the press.
        if (downIn(pt, previewSymbolStrip(preview))) {
            hooks::Hooks<model::ObjectEditHooks>::get().inputObjSymbol(sel, Point{preview.top, preview.left});
            return true;
        }
        clearUndo(nullptr);
        const SInt16 kind = (**sel).kind;
        if ((**sel).rollRectFlag != 0) return errorBeepRet(true);
        // Kinds 5 to 208 beep instead of opening the picture editor, apart from the three named
        // here; kinds below 5 or above 208 go on to it.
        if (kind >= 5 && kind <= 208 && kind != kKindSCRA && kind != kKindThroughHole && kind != kKindFLXD)
            return errorBeepRet(true);
        // The edit starts only when the clone was made. A nonzero answer sets a bit in changeBits,
        // and a nonzero changeBits is part of what makes the gold-stamp box of moveRect respond.
        if (makeClone(sel) && EditPic(sel, 0) != 0) (**sel).changeBits |= 0x4;
        return true;
    }
    OBJ** child = gPackInObj;
    if (downIn(pt, downTvRect()) && (sel || child)) {
        // The packed-in object goes before the selected one: when both are set, the filters of the
        // child are edited.
        if (child) {
            OutputOperationLog("----> editObjectFilter_PackInObj() z:%d type:%d numPic:%d", (**child).stampNo,
                               (**child).kind, (**child).picNum);
            const bool changed = mouseDownHooks().editObjectFilter_PackInObj(child);
            OutputOperationLog("<---- editObjectFilter_PackInObj() change:%d", changed ? 1 : 0);
            // After a changed barcode filter, doSameFilterAll is called with the edited child.
            if (changed && isBarcodeObject(child)) learndiff::histEditorHooks().doSameFilterAll(child);
            return changed;
        }
        return editObjectFilter(sel, window, 0);
    }
    if (sel || child) return true;
    *handled = false;
    return false;
}

// Step 1: the picture pop-up menu of the preview's picture box.
void pictureMenu(WindowPtr window, OBJ** sel) {
    // The caller has checked that sel is set and has pictures. When GetCurrentPicture gives none,
    // get_copyobjPic is asked, and picture may still be null afterwards, which is why items 12 and
    // 13 test it.
    PicHandle picture = GetCurrentPicture(sel, gSelPicNum);
    if (!picture) picture = get_copyobjPic(sel, gSelPicNum);
    const short item = mouseEditHooks().doPopUpMenu_MENU156(sel, picture);
    auto& edit = hooks::Hooks<model::ObjectEditHooks>::get();
    // Only an object with a stamp number that also uses the stamp's pictures gets the bit; others
    // stay unmarked.
    auto markChanged = [sel] {
        if ((**sel).stampNo != 0 && downUsesStampPics(sel)) (**sel).changeBits |= 0x8;
    };
    switch (item) {
    case 1:
        rejectNGPicture(sel);
        color::OpenReplaceColorEditClass(sel);
        break;
    case 3:
        clearUndo(nullptr);
        if (makeClone(sel) && EditPic(sel, 0) != 0) (**sel).changeBits |= 0x4;
        q7n::model::boardDisplay::updateDropFrame(true);
        break;
    case 4: {
        gIsTempSizeChange = 1;
        preparPicGet(sel);
        // A zoomed object takes its picture from gVDWorld when that exists and differs from
        // gWorld; all others take it from gWorld.
        const bool fromLive = ((**sel).flags & kObjFlagZoomed) && gVDWorld && gVDWorld != gWorld;
        addObjPicture2(fromLive ? gVDWorld : gWorld);
        endPicGet(0);
        if ((**sel).picNum > 0) {
            // Puts the view on the last picture: with three pictures the index becomes 2.
            gSelPicNum = SInt16((**sel).picNum - 1);
            filterTestHooks().preViewPic(sel, gSelPicNum);
            DrawPreviewPictureSlider(sel, gSelPicNum);
        }
        ++upeddata;
        break;
    }
    case 5:
        if (isCanDeletePicture(sel)) {
            // The index is checked against the count before cutting, since gSelPicNum is shared
            // state and may lie past the last picture.
            if (gSelPicNum < (**sel).picNum) cutPicHandle(sel, gSelPicNum);
            if (downUsesStampPics(sel)) (**sel).changeBits |= 0x8;
            ++upeddata;
            extenButton(window, sel, 100);
            DrawPreviewPictureSlider(sel, gSelPicNum);
        } else {
            hitTrashBox(Point{-32768, -32768});
            SysBeep(1);
            SysBeep(1);
        }
        break;
    case 7:
        edit.inputObjSymbol(sel, Point{gPreviewRect.top, gPreviewRect.left});
        break;
    case 8:
        mouseEditHooks().doFindSymbol();
        break;
    case 12:
    case 13:
        // The marks are bits in byte 39 of the picture data, bit 1 for item 12 and bit 2 for item
        // 13. The byte is touched only when the picture has the extended header.
        if (picture && turns::pictExtendedHeader(picture)) {
            auto* b = reinterpret_cast<unsigned char*>(*picture);
            const unsigned char bit = item == 12 ? 1 : 2;
            if (b[39] & bit) {
                b[39] = static_cast<unsigned char>(b[39] & ~bit);
            } else {
                b[39] = static_cast<unsigned char>(b[39] | bit);
                if (item == 12) {
                    // At least one picture must stay without the NG mark.
                    bool anyClear = false;
                    // The new mark is already set when this scan runs, so a picture of the object
                    // counts as marked here. With pictures 0 and 1 marked, marking 2 of three
                    // finds none clear, and the bit is taken back after the message. A picture
                    // without the extended header does not count as clear.
                    for (short i = 0; i < (**sel).picNum && !anyClear; ++i) {
                        PicHandle p = GetCurrentPicture(sel, i);
                        anyClear = p && turns::pictExtendedHeader(p) &&
                                   !(reinterpret_cast<unsigned char*>(*p)[39] & 1);
                    }
                    if (!anyClear) {
                        doError(128, 58);
                        b[39] = static_cast<unsigned char>(b[39] & ~bit);
                    }
                }
            }
            markChanged();
        }
        filterTestHooks().preViewPic(sel, gSelPicNum);
        ++upeddata;
        break;
    case 101:
    case 102: {
        const UInt32 bit = item == 101 ? kPreviewAllPictures : kPreviewFitMode;
        // The exclusive or flips just the chosen bit, so choosing the same item again restores the
        // former setting and the other preview flags stay.
        prefs::write<UInt32>(kPrefPreviewFlags, prefs::read<UInt32>(kPrefPreviewFlags) ^ bit);
        break;
    }
    default:
        break;
    }
    filterTestHooks().preViewPic(gSelObj, 0);
}

// Step 5: Shift toggles the selection of the hit object with its group.
void toggleSelection(OBJ** o) {
    const long before = selectedCount();
    // A main selected object that does not fit the present zoom gives up its group's selection
    // first, so that the toggle does not mix objects of two zooms.
    if (gSelObj && !zoomMatches(gSelObj)) groupUnSelect(gSelObj);
    if ((**o).flags & kObjFlagSelected) {
        (**o).flags &= ~kObjFlagSelected;
        // gSelObj follows the toggle only where it must: it is cleared when it was this object,
        // and set below only when there was none. Other objects can therefore stay selected while
        // gSelObj is null.
        if (gSelObj == o) gSelObj = nullptr;
        groupUnSelect(o);
    } else {
        (**o).flags |= kObjFlagSelected;
        if (!gSelObj) gSelObj = o;
        groupSelect(o);
    }
    const long after = selectedCount();
    // Only a change between no selection and some selection counts here: going from 0 to 3 updates
    // the frame, going from 2 to 3 does not.
    if ((before == 0) != (after == 0)) q7n::model::boardDisplay::updateDropFrame(true);
}

// Step 7: Control on the empty picture.
void controlTools(Point pt, const Rect& tv) {
    Rect r{};
    const SInt16 got = getSelectRect(pt, &r, &tv, 1);
    // Zero means that no rectangle was drawn; Shift then takes the usable part of the picture, and
    // without Shift the tools menu opens.
    if (got == 0) {
        if (checkKey(kKeyMaskShift)) {
            r = tv;
            InsetRectPercent(&r, usableAreaPercent());
            drawNewObjectsHooks().drawGrayRect_tvRect(1, r);
            input::inputState().poll();
            time::sleepTicks(30);
            drawNewObjectsHooks().drawGrayRect_tvRect(0, r);
        } else {
            const bool japanese = getInternational() == 14;
            // Both texts list the items in the same order, so the numbers tested below hold for
            // either language.
            const SInt32 item = editorDispatchPort().doPopUpMenu_cocoa(
                japanese ? "ヒストグラム情報;ピントビューア" : "Show Histogram;Focus viewer", 0);
            if (item == 1) ShowHistogram(gWorld);
            if (item == 2) machine::NewForcusAdjustPanel();
            // Emptied so that a menu choice does not reach the selection of outside objects at the
            // end.
            r = Rect{};
        }
    }
    if (!EmptyRect(&r) && IncludeOutSideObj(r)) q7n::model::boardDisplay::updateDropFrame(true);
}

// Step 10: the rubber band over a stored field.
void bandSelect(const Rect& band) {
    // Taken before the loop, because the loop also removes selections and the comparison at the
    // end needs the old count.
    const long before = selectedCount();
    const bool shift = checkKey(kKeyMaskShift) != 0;
    const bool live = boardWorldIsLiveFrame();
    const short level = getNowDZoom2();
    gSelObj = nullptr;
    OBJ** candidate = nullptr;
    OBJ** lastSelected = nullptr;
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
        // Objects of another field and hidden ones lose their selection, so after the loop only
        // shown objects of this field can be selected.
        const bool otherField = (**o).moveX != gNowScreenPoint.h || (**o).moveY != gNowScreenPoint.v;
        if (otherField || ((**o).flags & kObjFlagHidden)) {
            (**o).flags &= ~kObjFlagSelected;
            continue;
        }
        const bool zoomed = ((**o).flags & kObjFlagZoomed) != 0;
        // Over a picture that is not live, or at a negative level, zoomed and unzoomed objects
        // both count. On the live frame level 1 takes only the zoomed ones, and other levels from
        // 0 up only the unzoomed ones.
        const bool counts = !live || level < 0 || (level == 1 ? zoomed : !zoomed);
        if (counts && RectInGroupRect(o, &band)) {
            (**o).groupFlags = SInt16((**o).groupFlags & ~0x4);
            // Shift turns an object that is already selected off; without Shift an object in the
            // band ends up selected whatever it was. Objects of the field outside the band keep
            // their state.
            if (shift && ((**o).flags & kObjFlagSelected))
                (**o).flags &= ~kObjFlagSelected;
            else
                (**o).flags |= kObjFlagSelected;
        }
        // Runs for objects outside the band as well, so one that was selected before can still
        // become the main object.
        if ((**o).flags & kObjFlagSelected) {
            lastSelected = o;
            if ((**o).groupNo == 0) candidate = o;
        }
    }
    // The last selected object without a group wins over a later grouped one: with group numbers
    // 0, 4, 4 in list order the first becomes gSelObj. Only when all are grouped is the last one
    // taken.
    gSelObj = candidate ? candidate : lastSelected;
    if ((before == 0) != (selectedCount() == 0)) q7n::model::boardDisplay::updateDropFrame(true);
    q7n::model::boardDisplay::updateDropFrame(false);
}

// Step 11: Option copies placed by clicks while Option stays held. The number of names given.
long optionCopies(WindowPtr window, Point point, bool* copied) {
    // Each round of the loop places one set of copies. The selection moves from the originals to
    // their copies, so the next click copies the latest set: two selected objects and three
    // successful clicks give six names.
    long names = 0;
    const Rect tv = downTvRect();
    auto& dup = model::dupHooks();
    while (checkKey(kKeyMaskOption)) {
        doSGIdle(window, 0);
        while (StillDown()) time::sleepTicks(1);
        const Point start = point;
        Rect bounds{}, limit = tv;
        // A false answer ends the copying even while Option is still held.
        if (!trackObjRect(window, &point, &bounds, &limit, 1, 0)) break;
        FlushEvents(30, 0);
        AutoIncrementGroupSubNum(nullptr);
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            // The walk ends at the first copy made in this pass, which relies on copies standing
            // behind the originals in the list. Without this stop the copies, being selected,
            // would be copied in turn.
            if ((**o).refCon == -1) break;
            if (!((**o).flags & kObjFlagSelected) || ((**o).flags & kObjFlagHidden)) continue;
            OBJ** copy = dupMovedObj(o, dragDelta(o, start, point));
            if (!copy) break;
            // The copy gives up its length-link record, so that it does not carry the link of the
            // object it was made from.
            disposeUniversalType(copy, kLengthLinkType);
            (**o).flags &= ~kObjFlagSelected;
            (**copy).flags |= kObjFlagSelected;
            if ((**o).picNum == 0 || !downUsesStampPics(o))
                hooks::Hooks<camera::PictureGrabHooks>::get().SetTempCalibrateForObj(o);
            if (!doCapture(window, copy)) break;
            (**copy).refCon = -1; // marks a copy made in this pass
            setBeginningDay(copy);
            gSelObj = copy;
            (**copy).blockNo = (**o).blockNo;
            (**copy).blockFlags = (**o).blockFlags;
            // The copy takes block number, block flags and Z move point from its original, and
            // this is done before its symbol is made.
            obj::set<SInt32>(copy, kObjZMovePoint, obj::get<SInt32>(o, kObjZMovePoint));
            dup.autoSymbol(copy);
            ++names;
            *copied = true;
        }
        // The marks are cleared after each round, since the next round has to walk over these
        // copies as ordinary originals.
        for (OBJ** o = getHeadObj(); o; o = obj::next(o))
            if ((**o).refCon == -1) (**o).refCon = 0;
        ++upeddata;
    }
    return names;
}

} // namespace

Rect previewPictureBox(const Rect& p) {
    // The fields run top, left, bottom, right: a preview at top 100, left 200 gives a box from 100
    // to 112 down and from 200 to 216 across.
    return Rect{p.top, p.left, SInt16(p.top + 12), SInt16(p.left + 16)};
}

Rect previewGoldStampBox(const Rect& p) {
    // The same size as the picture box, measured from the right edge: with right at 400 it starts
    // at 384.
    return Rect{p.top, SInt16(p.right - 16), SInt16(p.top + 12), p.right};
}

Rect previewSymbolStrip(const Rect& p) {
    // Starts where the picture box ends and runs to the right edge, so it covers the gold-stamp
    // box too. moveRect tests that box earlier, which decides who gets a press there.
    return Rect{p.top, SInt16(p.left + 16), SInt16(p.top + 12), p.right};
}

short usableAreaPercent() {
    const long v = prefs::read<SInt16>(kPrefUsableTvWidth);
    // A setting of 30 gives 50, 80 stays 80 and 120 gives 100.
    return short(std::clamp(v, 50L, 100L));
}

// Tries the steps in order, and the first that claims the press ends it or shuts out later ones.
// The preview boxes and the double click return before the off-screen state is entered; the steps
// from the hit test on share result, point and gSelObj.
Boolean moveRect(WindowPtr window, Point pt, unsigned char clicks, unsigned char refresh) {
    const Rect tv = downTvRect();
    OBJ** sel = gSelObj;
    // 1. The picture box of the preview.
    if (sel && (**sel).picNum > 0 && (**sel).kind < 32 && downIn(pt, previewPictureBox(gPreviewRect))) {
        pictureMenu(window, sel);
        return true;
    }
    // 2. The gold-stamp box: the stamp is made from the object when the icon is released on.
    if (sel && (**sel).picNum > 0 && (**sel).stampNo != 0 && (**sel).changeBits != 0) {
        const Rect box = previewGoldStampBox(gPreviewRect);
        if (PtInRect(pt, &box)) {
            const short icon = GetMainMode() == 3 ? 209 : 149;
            // A release anywhere else makes no stamp, but the press is still used up and does not
            // reach the object below.
            if (TrackCIcon(window, icon, &box, pt) == kIconReleasedOn) {
                auto line = [sel](const char* format) {
                    OutputOperationLog(format, (**sel).stampNo, (**sel).kind,
                                       unsigned(UInt16((**sel).changeBits)), unsigned((**sel).flags));
                };
                line("-----> golden stamp z:%d type:%d wData:0x%X flag:0x%X");
                newShapeObj(sel);
                line("<----- golden stamp z:%d type:%d wData:0x%X flag:0x%X");
            }
            return true;
        }
    }
    // 3. A double click.
    if (clicks != 0) {
        bool handled = false;
        const Boolean answer = doubleClick(window, pt, &handled);
        if (handled) return answer;
    }
    // 4. The object and part under the press; the cursor must have shown the same part.
    toOffScreen(0);
    short part = 0;
    OBJ** obj = findObjSub(pt, &part);
    // Steps 8 to 10 run only while this is false, and the Option copies only when it is true, so a
    // step that sets it decides which of the later ones can follow.
    Boolean result = false;
    bool copied = false;
    long names = 0;
    const bool refused = part != gObjHitPart;
    if (refused) {
        SysBeep(1);
    } else {
        // Done after the comparison with gObjHitPart, because that comparison needs the part
        // number as the hit test gave it; 1004 would not match a 2.
        if (part == 2 && obj && nearTopLeft(obj, pt)) part = 1004;
        // 5. The Shift toggle, or the handle operations.
        Point point = pt;
        // Shift toggles only on the band part of an object that fits the zoom; elsewhere on the
        // object the press goes to moveRect2.
        if (obj && zoomMatches(obj) && checkKey(kKeyMaskShift) && part == kPartBand) {
            toggleSelection(obj);
            result = true;
        } else if (PtInRect(pt, &tv) || downIn(pt, mouseEditHooks().dropsPicFrame())) {
            // point is passed by address, and whatever moveRect2 leaves in it is where the Option
            // copies of step 11 start from.
            result = moveRect2(obj, part, window, &point, refresh);
        } else {
            return true;
        }
        // 6. Side-check and marker objects take no further step.
        if (gSelObj && ((**gSelObj).kind < 0 || (**gSelObj).kind == 128 || (**gSelObj).kind == 129 ||
                        (**gSelObj).kind == 131))
            result = false;
        const bool editing = q7n::ui::activeCommandJob() == 1;
        const bool live = boardWorldIsLiveFrame();
        // 7. Control on the empty picture.
        if (checkKey(kKeyMaskControl) && editing && part == 0 && PtInRect(pt, &tv)) {
            controlTools(pt, tv);
            result = true;
        }
        // 8. The screen map dragged with Option.
        if (!result && !live && getNowDZoom2() == 1 && getCursorType() == 0 && checkKey(kKeyMaskOption)) {
            navigationHooks().DragScreenMap(pt, tv);
            result = true;
        }
        // 9. Stamp candidates for a rectangle held still.
        if (!result && !gNowScreenTrue) {
            Rect r{};
            // The answer 2 stands for a press held still for the given 36 ticks, about 0.6 seconds
            // at the Mac's 60 ticks a second; other answers do nothing here.
            if (getSelectRect(pt, &r, &tv, 1, kSelectHoldTicks) == 2) {
                q7n::model::boardDisplay::updateDropFrame(false);
                viewHooks().CandidancySelection(r);
            }
        }
        // 10. The rubber band over a stored field.
        if (!result && gNowScreenTrue && editing) {
            Rect r{};
            // One call serves both uses of the press: 1 is a drawn band that selects, 2 a press
            // held still that asks for candidates, and anything else only updates the frame.
            const SInt16 got = getSelectRect(pt, &r, &tv, 1, kSelectHoldTicks);
            if (got == 1) {
                bandSelect(r);
            } else if (got == 2) {
                q7n::model::boardDisplay::updateDropFrame(false);
                viewHooks().CandidancySelection(r);
            } else {
                q7n::model::boardDisplay::updateDropFrame(false);
            }
        }
        // 11. Option copies while Option stays held.
        if (checkKey(kKeyMaskOption) && part != 5 && part != 6 && result && !checkKey(kKeyMaskCommand))
            names = optionCopies(window, point, &copied);
    }
    // 12. The camera set, the preview and the markers again.
    OBJ** now = gSelObj;
    // Without a selected object, or with one whose gain set is not the user's present one, the
    // temporary calibration is reset.
    if (!now || (**now).gainSet != hooks::Hooks<machine::MachineEventHooks>::get().GetUserTempGainNumber())
        machine::calibrationPort().ResetTempCalibrate();
    if (copied) filterTestHooks().preViewPic(gSelObj, 0);
    if (names > 0) q7n::model::boardDisplay::updateDropFrame(true);
    updateMarker();
    // Ends what toOffScreen began at step 4; a refused press comes through here as well.
    toOnScreen(window);
    return result;
}

} // namespace q7n::boardview
