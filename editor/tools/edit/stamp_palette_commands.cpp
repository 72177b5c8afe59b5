// The stamp palette's commands: reloading, following a board object's stamp through the columns,
// choosing entries, the picture, 180-degree and group flags, registering an object as a stamp,
// folder renames, stamp files, unused-stamp marks, the palette parameters and the test stamps.
//
// A column's folder entry is focused when the chosen stamp's name begins with the folder's path
// up to the column's depth; the columns after it are refilled from that path.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "camera/up_down_cam.h"
#include "editor/boardview/board_coords.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/obj_selection.h"
#include "editor/tools/edit/palette_command_hooks.h"
#include "editor/tools/edit/palette_window_hooks.h"
#include "editor/tools/edit/stamp_palette_list.h"
#include "editor/tools/edit/stamp_palette_params.h"
#include "files/stamp_library.h"
#include "imaging/pixels/live_view_worlds.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/settings/prefers.h"
#include "model/stamps/stamp_change.h"
#include "model/stamps/stamp_cursor.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_store.h"
#include "platform/log/debug_log.h"
#include "platform/qd/pictures.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"

// Keeps the palette's columns, the current stamp and the board selection in step. SelectObj starts
// from a board object, focuses the entries that lead to its stamp and calls SelectStamp per column
// to refill the columns to the right; after a direct choice SelectStamp also refocuses the folders
// to the left and makes the entry's stamp current. The shared selection is the focus bit in each
// node's state, which the other commands read before they act on a stamp. quietDraw and
// quietSelect are set around nested calls, to hold back drawing and to get past SelectObj's early
// exit. A folder rename or a newly made stamp leads back to LoadStamp, which refills the columns
// and selects the current stamp again.
Q7N_HOOK_BAG(q7n::edit::StampPaletteCommandHooks)

using namespace q7n::edit;
using q7n::boardview::GetSelectObj;

namespace {

// The update-stamp button of the palette window.
constexpr short kUpdateStampItem = 7;

// The information view shows the stamp over the area (the window places it); no stamp hides it.
void showInfo(OBJ** stamp, Rect area) {
    auto& window = paletteWindow();
    if (!stamp)
        window.hideInformationView();
    else
        window.showInformationView(area, stamp);
}

// Bits of an object's filter state word that the stamp update touches.
constexpr UInt16 kFilterOwnPictures = 0x8;
constexpr UInt16 kFilterKeptByUpdate = 0x60;
// Bit 5 of the group flags: the group is turned by 180 degrees.
constexpr SInt16 kGroupFlag180 = 0x20;
// The option key of checkKey.
constexpr UInt32 kOptionKeyMask = 4;
// The lock on a foreign stamp: message 49 of list 129.
constexpr short kLockErrorList = 129;
constexpr short kLockErrorIndex = 49;
// The test stamps: 100 x 5 x 5 x 5.
constexpr long kTestOuter = 100;
constexpr long kTestInner = 5;
constexpr long kTestProgressEvery = 10;

// A text shorter than the prefix simply compares unequal, and an empty prefix matches any text.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The name up to and including its n-th separator; none when it has fewer.
std::optional<std::string> throughSeparator(const std::string& name, char separator, long n) {
    // The position stays just past the last separator found, so the result keeps its trailing
    // separator. With "A:B:C" and n = 2 it moves 0, 2, 4 and gives "A:B:"; n = 3 finds nothing
    // from 4 on and gives none, while n = 0 gives an empty string.
    std::size_t at = 0;
    for (long i = 0; i < n; ++i) {
        const std::size_t found = name.find(separator, at);
        if (found == std::string::npos) return std::nullopt;
        at = found + 1;
    }
    return name.substr(0, at);
}

// Several entries may carry the focus bit; the lowest index wins. The walk ends at the first index
// for which entryAt gives null.
CSpListNode* firstFocused(CSpList* list) {
    for (long i = 0; CSpListNode* n = list->entryAt(i); ++i)
        if (n->state & kEntryFocused) return n;
    return nullptr;
}

// Only the given style bit changes, so bold (picture flag) and italic (180 degrees) can be
// switched independently on one entry.
void setStyle(CSpListNode* node, SInt16 style, bool on) {
    node->textStyle = SInt16(on ? (node->textStyle | style) : (node->textStyle & ~style));
}

// Kinds whose stamp update leaves the uses-stamp-pictures flag as it was.
bool keepsPictureFlag(SInt16 kind) {
    switch (kind) {
    case 5:
    case 6:
    case 8:
    case 10:
    case 11:
    case 13:
    case 17:
    case 18:
    case 19:
    case 21:
    case 23:
    case 131:
    case 132:
    case 133:
    case 135:
    case 198:
        return true;
    default:
        return kind >= 200 && kind <= 208;
    }
}

// A command may run on any column, but the column array and count are read from the main list.
// While there is no main list, the list stands in for it.
CSpList* mainOf(CSpList* list) {
    return gMainCList ? gMainCList : list;
}

} // namespace

// Shared last step after a stamp's picture or 180-degree flag has changed, or after a stamp was
// made from an object.
void q7n::edit::updateStampUsers(OBJ** stamp) {
    upDateStampCus(stamp);
    SetUseStampPickAllObj(stamp);
}

// ---- Palette parameters ---------------------------------------------------------------------------

void q7n::edit::InitStampPaletteParam() {
    q7n::prefs::write<SInt32>(kPrefStampPaletteEnabled, 1);
    q7n::prefs::write<SInt32>(kPrefSeparatorChar, ':');
    q7n::prefs::write<SInt32>(kPrefStampPaletteColumns, 1);
    q7n::prefs::write<SInt32>(kPrefStampPaletteAutoSlide, 1);
    // The fifth width is kept: a fifth column is never made, but its word is not this reset's.
    for (std::size_t i = 0; i + 1 < std::size_t(kPaletteColumnSlots); ++i)
        q7n::prefs::write<SInt32>(kPrefStampPaletteColumnWidths + i * sizeof(SInt32), 0);
    q7n::prefs::write<SInt32>(kPrefStampListByFrequency, 0);
}

void CSpList::RemoveParam() {
    q7n::prefs::write<SInt32>(kPrefStampPaletteAutoSlide, autoSlide);
    q7n::prefs::write<SInt32>(kPrefStampPaletteColumns, columnCount);
    for (std::size_t i = 0; i < std::size_t(kPaletteColumnSlots); ++i) {
        const CSpList* column = columns[i];
        // Columns are filled from the left, so the first empty slot ends the walk; the stored
        // widths of the slots after it stay as they were.
        if (!column) break;
        // The list rectangle leaves out the scroll bar, so its width is added: a list from 10 to
        // 110 is stored as 100 plus the bar.
        const SInt32 width = column->listRect.right - column->listRect.left + kPaletteScrollBarWidth;
        q7n::prefs::write<SInt32>(kPrefStampPaletteColumnWidths + i * sizeof(SInt32), width);
    }
    q7n::prefs::bumpUpdateFlag();
}

// ---- Reload and following an object -----------------------------------------------------------

Boolean CSpList::LoadStamp() {
    // A path of one newline matches no stamp: the further columns stay empty.
    char top[] = "";
    char none[] = "\n";
    PaletteFillScope fill;
    for (short i = 0; i < kPaletteColumnSlots && columns[i]; ++i)
        columns[i]->ModifyStamp(i == 0 ? top : none, nullptr);
    paletteCommands().setToolNameText("");
    Rect box;
    OBJ** current = getShapeRect(&box);
    if (!current) return false;
    // The stamp to select is already the current one, and SelectObj would stop at its test for
    // that before giving the refilled entries their focus. quietSelect carries it past the test.
    // The stamp itself is passed as the object, since its own stamp number leads back to it.
    quietSelect = 1;
    SelectObj(reinterpret_cast<void**>(current), 1);
    quietSelect = 0;
    return true;
}

// Takes the focus off the entries of all columns. A column is drawn only when redraw is set and it
// really lost a focus, which avoids needless drawing.
void CSpList::ResetSelect(unsigned char redraw) {
    for (short i = 0; i < kPaletteColumnSlots && columns[i]; ++i) {
        CSpList* column = columns[i];
        bool cleared = false;
        for (long k = 0; CSpListNode* n = column->entryAt(k); ++k) {
            cleared = cleared || (n->state & kEntryFocused);
            n->state = UInt16(n->state & ~kEntryFocused);
        }
        if (redraw && cleared) column->Draw();
    }
}

// True only when the columns were walked and the stamp made current. False covers a null object,
// an object without a stamp, a number no stamp answers to, and a stamp that is already current
// while quietSelect is off.
Boolean CSpList::SelectObj(void** obj, unsigned char scroll) {
    showInfo(nullptr, Rect{});
    for (short i = 0; i < kPaletteColumnSlots && columns[i]; ++i) columns[i]->infoState = 0;
    OBJ** o = reinterpret_cast<OBJ**>(obj);
    if (!o) {
        ResetSelect(1);
        return false;
    }
    // Number 0 means the object bears no stamp. No entry can match it, so the focus is cleared,
    // and the update button is enabled so that the object can be registered.
    if ((**o).stampNo == 0) {
        ResetSelect(1);
        paletteWindow().enableItem(kUpdateStampItem, true);
        return false;
    }
    paletteWindow().enableItem(kUpdateStampItem, false);
    OBJ** s = getShapeObj2((**o).stampNo);
    if (!s) return false;
    Rect box;
    // The information view was hidden at the top, so it is shown again in the area remembered from
    // the last walk. Without quietSelect the columns are then left alone.
    if (s == getShapeRect(&box)) {
        showInfo(s, infoRect);
        if (!quietSelect) return false;
    }

    infoRect = Rect{};
    showInfo(nullptr, infoRect);
    const std::string sName = stampName(s);
    // Each column's selection refills the columns after it: one reading of the library serves.
    PaletteFillScope fill;
    // The order from left to right matters: SelectStamp on column i refills the columns after it,
    // so the entries of column i + 1 are the right ones only once column i is done.
    for (short i = 0; i < kPaletteColumnSlots && columns[i]; ++i) {
        CSpList* column = columns[i];
        if (column->GetNumOfNode() == 0) {
            column->quietDraw = 0;
            column->SelectStamp();
            column->quietDraw = 0;
            column->Draw();
            continue;
        }
        for (long k = 0; CSpListNode* n = column->entryAt(k); ++k)
            n->state = UInt16(n->state & ~kEntryFocused);
        // Column i shows folders at depth i + 1. For "A:B:C" column 0 looks for "A:" and column 1
        // for "A:B:"; column 2 gets no prefix, so only a plain stamp entry can match there.
        const std::optional<std::string> prefix = throughSeparator(sName, separator, i + 1);
        for (long k = 0; CSpListNode* n = column->entryAt(k); ++k) {
            if (n->folderKind & kEntryFolder) {
                if (prefix && n->stamp && startsWith(stampName(n->stamp), *prefix)) {
                    n->state |= kEntryFocused;
                    // A folder entry is represented by one stamp inside it. Putting the chosen
                    // stamp there makes SelectStamp build the further paths from its name; with
                    // the former stamp the next columns could open a different subfolder and
                    // another stamp would become current.
                    n->stamp = s;
                }
                continue;
            }
            // A plain entry is matched by its whole name, not by a prefix, so "A:Tree" does not
            // focus "A:Tree2".
            if (!n->stamp || stampName(n->stamp) != sName) continue;
            n->state |= kEntryFocused;
            CSpList* next = i + 1 < kPaletteColumnSlots ? columns[i + 1] : nullptr;
            if (next) {
                // A plain stamp leaves the next column to the information view.
                next->infoState = 1;
                ZeroScroll(next->scroller);
                const Rect& area = next->listRect;
                // The area keeps the next column's width and height but starts at 0 vertically: a
                // list from 40 to 240 gives 0 to 200.
                infoRect = Rect{0, area.left, short(area.bottom - area.top), area.right};
                showInfo(s, infoRect);
            }
        }
        column->quietDraw = 0;
        CSpListNode* focused = firstFocused(column);
        if (!focused) {
            column->SelectStamp();
            column->quietDraw = 0;
            column->Draw();
            continue;
        }
        // The refilled columns are not drawn from inside SelectStamp, because this walk comes to
        // each of them in turn.
        column->quietDraw = 1;
        column->SelectStamp();
        column->quietDraw = 0;
        if (scroll) column->ReCalcVR();
        column->AutoShowNode(focused);
        if (column->infoState) column->infoState = 2;
    }
    // When no entry was focused, no SelectStamp call has made a stamp current, so it is set here
    // for every completed walk.
    setgNowStampObj(s);
    refreshStampCursor();
    TurnStampCus(o);
    return true;
}

// ---- Column commands -------------------------------------------------------------------------------

short CSpList::SelectStamp() {
    CSpListNode* f = firstFocused(this);
    if (!f) return 0;
    // Bit 0x2 wins over the folder bit. The answer is 2, the folder bit, or 0 for a plain stamp; 0
    // also means that nothing is focused.
    const short kind = (f->folderKind & 0x2) ? 2 : short(f->folderKind & kEntryFolder);
    CSpList* main = mainOf(this);
    const short i = columnIndex();
    const short n = main->columnCount;
    const std::string name = f->stamp ? stampName(f->stamp) : std::string();

    // A single column, or the last one, has no column to its right to refill.
    if (n >= 2 && i != n - 1) {
        PaletteFillScope fill;
        for (short j = short(i + 1); j < kPaletteColumnSlots && main->columns[j]; ++j) {
            CSpList* column = main->columns[j];
            if (kind != 0 && f->stamp) {
                // Column j lists what lies under the first j fields. With "A:B:C" focused in
                // column 0, column 1 gets "A:" and column 2 gets "A:B:". A name with fewer
                // separators is passed whole, and a call that draws then empties the column
                // because the path does not reach that depth.
                const std::optional<std::string> cut = throughSeparator(name, separator, j);
                std::string path = cut.value_or(name);
                column->ModifyStamp(path.data(), reinterpret_cast<void**>(f->stamp));
                if (!quietDraw) {
                    if (!cut) column->ClearNode();
                    column->Draw();
                }
            } else if (kind == 0) {
                // Nothing lies below a plain stamp, so the columns after it are emptied even in a
                // quiet call. A folder entry without a stamp takes neither branch and leaves them
                // as they are.
                column->ClearNode();
                if (!quietDraw) column->Draw();
            }
        }
    }
    if (n >= 2 && i > 0 && f->stamp) {
        // After a choice in a deeper column the folders on the left must show the path to it. Only
        // folder entries are changed, and a column is drawn only if one of them was newly focused.
        for (short e = 0; e < i && main->columns[e]; ++e) {
            CSpList* column = main->columns[e];
            const std::optional<std::string> prefix = throughSeparator(name, separator, e + 1);
            bool appeared = false;
            for (long k = 0; CSpListNode* node = column->entryAt(k); ++k) {
                if (!(node->folderKind & kEntryFolder)) continue;
                if (prefix && node->stamp && startsWith(stampName(node->stamp), *prefix)) {
                    appeared = appeared || !(node->state & kEntryFocused);
                    node->state |= kEntryFocused;
                    node->stamp = f->stamp;
                } else {
                    node->state = UInt16(node->state & ~kEntryFocused);
                }
            }
            if (appeared && !quietDraw) column->Draw();
        }
    }
    if (f->stamp) {
        Rect box;
        // Read before the current stamp is replaced; afterwards the comparison below could no
        // longer tell whether it changed, and the cursor and zoom would not follow.
        OBJ** before = getShapeRect(&box);
        setgNowStampObj(f->stamp);
        if (f->stamp != before) {
            refreshStampCursor();
            if (gVDWorld == gWorld) q7n::boardview::DZoom2(((**f->stamp).flags & kObjFlagZoomed) ? 1 : 0);
        }
    }
    auto& commands = paletteCommands();
    commands.changeToStampTool();
    // The tool name is asked for after the change to the stamp tool, so the order of these two
    // calls matters. A palette with one column shows no name.
    commands.setToolNameText(n >= 2 ? commands.selectToolName() : "");
    return kind;
}

// The result can be a board object as well as a stamp. If the selected object has number 12 and
// the focused stamp is also 12, the object is returned; if the focused stamp is 15, the stamp is.
// With only one of them present that one is returned, with neither null.
OBJ** CSpList::GetEditStamp() {
    OBJ** a = GetSelectObj();
    if (a && (**a).stampNo == 0) a = nullptr;
    CSpListNode* f = firstFocused(this);
    OBJ** b = f ? f->stamp : nullptr;
    if (a && b) return (**b).stampNo == (**a).stampNo ? a : b;
    return a ? a : b;
}

void CSpList::SelectStampUsePic() {
    CSpListNode* f = firstFocused(this);
    if (!f || !f->stamp) return;
    OBJ** s = f->stamp;
    OBJ** selected = GetSelectObj();
    // A stamp with pictures of its own has its flag toggled directly. One without goes on below,
    // where the change is made through the selected object.
    if ((**s).picNum > 0) {
        (**s).flags ^= kObjFlagStampPicLocked;
        f->textStyle = SInt16(f->textStyle ^ bold);
        const UInt32 flags = (**s).flags;
        // A stamp just locked to its pictures that may be turned by 180 degrees but has a single
        // picture gets the turned one added.
        if ((flags & kObjFlagStampPicLocked) && (flags & kObjFlag180) && (**s).picNum == 1) add180StampPic(s);
        updateStampUsers(s);
        if (selected) {
            if ((**selected).flags & kObjFlagStampPicLocked)
                q7n::obj::set<UInt16>(
                    selected, kObjFilterState,
                    UInt16(q7n::obj::get<UInt16>(selected, kObjFilterState) | kFilterOwnPictures));
            q7n::boardview::invalPreviewRect();
        }
        return;
    }
    if (!selected) return;
    // The lock is set through the selected object, so that object must bear the focused stamp.
    if ((**selected).stampNo != (**s).stampNo) {
        doError(kLockErrorList, kLockErrorIndex);
        return;
    }
    // Bold marks a locked stamp, so a bold entry asks for 0 and any other for 1. On success the
    // style is read back from the stamp's flag instead of being assumed.
    if (setStampLock(nullptr, selected, (f->textStyle & bold) ? 0 : 1)) {
        setStyle(f, bold, ((**s).flags & kObjFlagStampPicLocked) != 0);
        updateStampUsers(s);
    }
}

void CSpList::SelectStamp180() {
    CSpListNode* f = firstFocused(this);
    if (!f || !f->stamp) return;
    if (!setStamp180Flag(nullptr, ((**f->stamp).flags & kObjFlag180) ? 0 : 1)) return;
    setStyle(f, italic, ((**f->stamp).flags & kObjFlag180) != 0);
    updateStampUsers(f->stamp);
    // Other entries can refer to the same stamp, a folder entry for instance, so italic is read
    // again from the flags for each entry that has a stamp.
    for (long k = 0; CSpListNode* n = entryAt(k); ++k)
        if (n->stamp) setStyle(n, italic, ((**n->stamp).flags & kObjFlag180) != 0);
}

void CSpList::SelectGroup180() {
    CSpListNode* f = nullptr;
    // firstFocused is not enough here: a focused entry whose stamp belongs to no group is passed
    // over.
    for (long k = 0; CSpListNode* n = entryAt(k); ++k)
        if ((n->state & kEntryFocused) && n->stamp && (**n->stamp).groupNo != 0) {
            f = n;
            break;
        }
    if (!f) return;
    const SInt16 group = (**f->stamp).groupNo;
    // The new state comes from the focused stamp alone and is given to all members, so a mixed
    // group ends up uniform. Flags 0x21 have bit 0x20 set, so it is switched off and 0x01 remains.
    const bool on = ((**f->stamp).groupFlags & kGroupFlag180) == 0;
    setStyle(f, italic, on);
    // Objects on both board sides carry the group number too, so they are changed along with the
    // stamps.
    for (long side : {long(kSideA), long(kSideB), long(kSideStamp)})
        for (OBJ** o = getHeadObjSide(side); o; o = q7n::obj::next(o))
            if ((**o).groupNo == group)
                (**o).groupFlags =
                    SInt16(on ? ((**o).groupFlags | kGroupFlag180) : ((**o).groupFlags & ~kGroupFlag180));
}

void CSpList::GroupStampReName() {
    CSpListNode* f = firstFocused(this);
    if (f && f->stamp && (**f->stamp).groupNo != 0) {
        Str255 text;
        CopyCStringToPascal("There was not the editing feature of \"GroupStamp\".", text);
        doErrorOut2(text);
        return;
    }
    UpdateStamp();
}

void CSpList::FolderReName() {
    CSpListNode* f = nullptr;
    for (long k = 0; CSpListNode* n = entryAt(k); ++k)
        if ((n->state & kEntryFocused) && n->stamp) {
            f = n;
            break;
        }
    if (!f) return;
    const short i = columnIndex();
    const std::optional<std::string> prefix = throughSeparator(stampName(f->stamp), separator, i + 1);
    // The stamp's name has too few separators to name a folder at this column's depth, so there is
    // nothing to rename.
    if (!prefix) return;
    // The folder's own field: after i separators, up to the (i + 1)-th.
    const std::size_t start = i == 0 ? 0 : throughSeparator(*prefix, separator, i)->size();
    // In column 1, "A:Tree:Oak" gives the prefix "A:Tree:" of 7 bytes and a start of 2; 7 - 1 - 2
    // = 4 bytes, "Tree", remain without the closing separator.
    const std::string current = prefix->substr(start, prefix->size() - 1 - start);
    const long longest = getMaxLengthInFolder(prefix->c_str());
    // The new folder name must still fit into the longest name below the folder. If that name has
    // 60 bytes and the present field 4, the other 56 stay, which leaves kPaletteNameSize - 1 - 56
    // for the field; the 1 is the ending zero.
    const long allowed = kPaletteNameSize - 1 - (longest - long(current.size()));
    char name[kPaletteNameSize] = {};
    std::snprintf(name, sizeof name, "%s", current.c_str());
    if (paletteCommands().openStampFRename(name, short(allowed)) != kRenameAccepted) return;
    rePlaceStampName(prefix->c_str(), name, separator, i);
    // The entries still reflect the old path, so the whole palette is filled again.
    if (gMainCList) gMainCList->LoadStamp();
}

// ---- Main list commands ------------------------------------------------------------------------------

OBJ** CSpList::UpdateStamp() {
    OBJ** edit = GetEditStamp();
    OBJ** selected = GetSelectObj();
    // GetEditStamp gives null when the selected object has no stamp and no focused entry supplies
    // one; the selected object is then what gets registered.
    OBJ** o = edit ? edit : selected;
    if (selected && q7n::obj::get<UInt16>(selected, kObjFilterState) != 0)
        o = (edit && (**edit).stampNo != (**selected).stampNo) ? edit : selected;
    if (!o) return nullptr;

    const UInt16 filter = q7n::obj::get<UInt16>(o, kObjFilterState);
    // These bits are taken off the object while it is registered and put back afterwards. A state
    // of 0x68 keeps 0x60 aside, and newShapeObj sees 0x08.
    const UInt16 kept = UInt16(filter & kFilterKeptByUpdate);
    q7n::obj::set<UInt16>(o, kObjFilterState, UInt16(filter & ~kFilterKeptByUpdate));
    const SInt16 kind = (**o).kind;
    if (kind == kKindZFocus) {
        const bool automatic = q7n::obj::get<SInt16>(o, kObjZFocusSubType) == kZFocusAuto;
        (**o).flags =
            automatic ? ((**o).flags | kObjFlagStampPicLocked) : ((**o).flags & ~kObjFlagStampPicLocked);
    } else if (!keepsPictureFlag(kind)) {
        (**o).flags |= kObjFlagStampPicLocked;
    }

    // Ors the kept bits into the state as it is by then, so other bits changed meanwhile survive.
    // Each return from here on has to call it first, or the object loses these bits.
    auto restore = [o, kept] {
        q7n::obj::set<UInt16>(o, kObjFilterState, UInt16(q7n::obj::get<UInt16>(o, kObjFilterState) | kept));
    };
    if ((**o).uuid[0] != 0 && isChildOfPack(o)) {
        const int answer = myCautiontWithLocalized("It is not possible to change the name of the stamp , "
                                                   "which have been included in the pack when you "
                                                   "are using a stamp database .",
                                                   "No action", "Force action");
        // Only the answer 0 goes ahead, with a line in the log; any other gives up before a stamp
        // is made.
        if (answer != 0) {
            restore();
            return nullptr;
        }
        Write2LogPrintf("CSpList::UpdateStamp::ForceAction:%s", stampName(o).c_str());
    }
    OBJ** made = newShapeObj(o);
    // The value of renamedStampResult() reports a rename, not a new stamp, so it is kept away from
    // the reload and the user update but still returned to the caller.
    if (made && made != renamedStampResult()) {
        if (gMainCList) gMainCList->LoadStamp();
        updateStampUsers(made);
    }
    restore();
    return made;
}

void CSpList::OpenStamp() {
    auto& commands = paletteCommands();
    if (!commands.canOpenStampFile()) return;
    // The option key goes straight to opening a file. Otherwise the database client is tried
    // first, and the file is opened only when that answers 0.
    if (checkKey(kOptionKeyMask)) {
        commands.openStampFileNow();
        return;
    }
    if (OpenDBQ7NClient() == 0) commands.openStampFileNow();
}

void CSpList::SetNoUse(unsigned char mark) {
    // Has to run before the loop, which takes a refCon of 0 as the sign of an unused stamp.
    UseStampMark();
    noUseMarked = 0;
    for (short i = 0; i < kPaletteColumnSlots && columns[i]; ++i) {
        CSpList* column = columns[i];
        for (long k = 0; CSpListNode* n = column->entryAt(k); ++k) {
            if (mark && n->stamp && (**n->stamp).refCon == 0) n->state |= kEntryMarked;
            if (!mark) n->state = UInt16(n->state & ~kEntryMarked);
        }
        if (mark) noUseMarked = mark;
        column->Draw();
    }
}

void CSpList::DelStamp() {
    // Copied first, so that the test after the deletion uses the same value the deletion was
    // given, even if the field changes during the call.
    const UInt8 marked = noUseMarked;
    paletteCommands().doDelStamp(marked, 1);
    if (marked) SetNoUse(0);
}

void CSpList::ShowOneStamp() {
    OBJ** stamp = nullptr;
    // Searches from the leftmost column for a focused folder; plain stamps do not count. If there
    // is none, null is passed on.
    for (short i = 0; i < kPaletteColumnSlots && columns[i] && !stamp; ++i)
        for (long k = 0; CSpListNode* n = columns[i]->entryAt(k); ++k)
            if ((n->state & kEntryFocused) && (n->folderKind & kEntryFolder)) {
                stamp = n->stamp;
                break;
            }
    paletteCommands().showOneStamp(stamp);
}

// ---- Test stamps ----------------------------------------------------------------------------------------

namespace {

// The name drawn into the board image world at the board view's top-left corner, taken as a
// picture; the box is the name's text box.
PicHandle namePicture(const char* name, Rect& box) {
    if (!gWorld) return nullptr;
    Rect bounds;
    GetPortBounds(gWorld, &bounds);
    {
        const q7n::qd::SavedGWorld saved;
        SetGWorld(gWorld, nullptr);
        FontInfo font;
        GetFontInfo(&font);
        const short width = TextWidth(name, 0, short(std::strlen(name)));
        // The height is the font's full line and the baseline lies one ascent below the top: with
        // ascent 12, descent 3, leading 1 and top 0, the box ends at 16 and the text stands on 12.
        box = Rect{bounds.top, bounds.left, short(bounds.top + font.ascent + font.descent + font.leading),
                   short(bounds.left + width)};
        EraseRect(&box);
        MoveTo(box.left, short(box.top + font.ascent));
        DrawText(name, 0, short(std::strlen(name)));
    }
    return getWorldPicture(gWorld, box);
}

// One test stamp after `after`; false on the first failure.
bool appendTestStamp(OBJ**& after, short number, const char* name) {
    // Without a stamp to follow, the first one is made by newObj; after that each is linked behind
    // the one before.
    OBJ** s = after ? appendObj(after) : newObj();
    if (!s) return false;
    Handle text = NewHandleClear(long(std::strlen(name)) + 1);
    if (!text) {
        disposeObj(s);
        return false;
    }
    std::memcpy(*text, name, std::strlen(name) + 1);
    (**s).dataHandle = q7n::HandleToId(text);
    (**s).stampNo = number;
    Rect box{};
    PicHandle picture = namePicture(name, box);
    if (!picture) return false;
    // On success the picture belongs to the stamp; on failure it is still ours and must be
    // released here.
    if (!addPic(s, picture)) {
        KillPicture(picture);
        return false;
    }
    (**s).rect = box;
    (**s).flags |= kObjFlagStampPicLocked;
    // Advanced only once the stamp is complete, so the next one follows a finished stamp.
    after = s;
    return true;
}

} // namespace

void CSpList::MakeManyManyStamp() {
    // The stamp side stays selected until the scope ends, early returns included, so that newObj
    // and appendObj work there.
    SideScope side(kSideStamp);
    OBJ** after = getTailObj(long(kSideStamp));
    // Asked for once and then counted up by one per stamp, which gives the 100 x 5 x 5 x 5 = 12500
    // stamps consecutive numbers.
    short number = getNewShapeNoMax();
    for (long a = 0; a < kTestOuter; ++a) {
        if (a % kTestProgressEvery == 0) std::printf("%ld/1000\n", a);
        for (long b = 0; b < kTestInner; ++b)
            for (long c = 0; c < kTestInner; ++c)
                for (long d = 0; d < kTestInner; ++d) {
                    char name[kPaletteNameSize];
                    // Four fields fill four folder levels, from "AA1:1:1:1" to "AA100:5:5:5", the
                    // last field being the stamp's own name.
                    std::snprintf(name, sizeof name, "AA%ld:%ld:%ld:%ld", a + 1, b + 1, c + 1, d + 1);
                    if (!appendTestStamp(after, number, name)) return;
                    ++number;
                }
    }
}
