/*
 * Builds the context menus as plain vectors of items, first from fixed base lists and then
 * adjusted to the current object, block or view mode. The state functions address items by
 * position, so the order of a base list, separators included, is a contract with them. The same
 * positions become the answer numbers that popUpItemNumber works out from the finished menu.
 * Adding, removing or moving an entry therefore shifts both the adjustments and the numbers.
 */
#include "editor/globalview/popup_menus.h"

#include <cstdio>

#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/turns/pict_marks_impl.h"

#include "checks/color/replace_colour_edit.h"

namespace q7n::globalview {

namespace {

constexpr UInt8 kMarkNG = 0x1, kMarkCanDelete = 0x2;

PopUpItem item(const char* title, std::vector<PopUpItem> submenu = {}) {
    PopUpItem i;
    i.title = title;
    i.submenu = std::move(submenu);
    return i;
}
PopUpItem separator() {
    // The default item has an empty title, which is what separator() tests for.
    return PopUpItem{};
}

bool pictureMark(PicHandle picture, UInt8 mark) {
    // The header test has to come first, because byte 39 holds the marks only in that picture
    // form.
    if (!turns::pictExtendedHeader(picture)) return false;
    return (reinterpret_cast<const UInt8*>(*picture)[39] & mark) != 0;
}

bool kindIn(SInt16 kind, std::initializer_list<SInt16> kinds) {
    for (SInt16 k : kinds)
        if (kind == k) return true;
    return false;
}

// Kinds whose pictures are no pattern of their own: leads, codes, solder, captions, marks.
bool withoutOwnPictures(SInt16 kind) {
    return kind == kKindICGAP || (kind >= 9 && kind <= 13) ||
           kindIn(kind, {kKindPTPCB, kKindSLBL, kKindFLXD}) || (kind >= 200 && kind <= 208);
}

bool chipLike(SInt16 kind) {
    return kindIn(kind, {kKindCHIP, kKindOCR, kKindSBRG});
}

} // namespace

PopUpMenu baseMenu156() {
    return {item("Replace Color..."),
            separator(),
            item("Edit Picture..."),
            item("Add Picture"),
            item("Delete Picture"),
            separator(),
            item("Symbol..."),
            item("Find Symbol..."),
            separator(),
            item("Picture View", {item("All Pictures"), item("Fit Pictures")}),
            separator(),
            item("Assign as NG picture"),
            item("Can delete Picture")};
}

PopUpMenu baseMenu159() {
    return {item("Block disable"), item("Dissolve Block"), item("Block No."),    separator(),
            item("Machine No.0"),  item("Machine No.1"),   item("Machine No.2"), item("Machine No.3")};
}

PopUpMenu baseMenu172() {
    return {item("Global View"), item("NG List"), item("Overlay World List"), separator(),
            item("Result Settings...")};
}

PopUpMenu baseMenu178() {
    return {item("Reconnect LAN")};
}

bool pictureIsNG(PicHandle picture) {
    return pictureMark(picture, kMarkNG);
}

bool pictureCanDelete(PicHandle picture) {
    return pictureMark(picture, kMarkCanDelete);
}

PopUpMenu menu156State(OBJ** obj, PicHandle picture) {
    PopUpMenu m = baseMenu156();
    // Takes the 1-based answer number, so at(12) is m[11], with separators counted.
    auto at = [&m](int number) -> PopUpItem& { return m[std::size_t(number - 1)]; };
    // Without an object the whole menu is greyed, and the base titles stay with no view mode
    // ticked.
    if (!obj || !*obj) {
        for (PopUpItem& i : m) i.enabled = false;
        return m;
    }
    const SInt16 kind = (**obj).kind;
    const bool replaceColour = getUniversalHandle(obj, ReplaceColorTypeUniversal) != nullptr;

    at(5).enabled = (**obj).picNum != 0;
    // Kinds 10, 19 and 31 stay editable whatever the flag says. Kind 7 is refused even without
    // rollRectFlag, and kind 40 only when the flag is set.
    at(3).enabled =
        !(((**obj).rollRectFlag != 0 || (kind >= 5 && kind <= 31)) && !kindIn(kind, {10, 19, 31}));
    at(1).enabled = color::gReplaceColorEditClass == nullptr && !chipLike(kind);
    at(1).checked = replaceColour;

    at(12).enabled = false;
    at(12).title = "Assign as NG picture";
    if (!withoutOwnPictures(kind) && !replaceColour && picture) {
        at(12).enabled = (**obj).picNum > 1;
        // This title names the action, so a picture already marked NG offers the way back to Good.
        // It changes even if a picNum of 1 keeps the item disabled.
        if (pictureIsNG(picture)) at(12).title = "Assign as Good picture";
    }
    if (chipLike(kind)) at(12).enabled = false;

    at(13).title = "Can delete Picture";
    if (withoutOwnPictures(kind) || !picture) {
        at(13).enabled = false;
    } else {
        at(13).enabled = true;
        // Unlike item 12, the title here states the present mark, not the change.
        if (!pictureCanDelete(picture)) at(13).title = "Cannot delete Picture";
    }
    // Comes after the picture test and overrides it: these kinds keep the item enabled even with a
    // null picture.
    if (chipLike(kind)) at(13).enabled = true;

    const UInt32 view = prefs::read<UInt32>(kPrefPreviewFlags);
    for (PopUpItem& i : m) {
        // Both entries are indexed below, so items with a shorter submenu or none are skipped.
        if (i.submenu.size() < 2) continue;
        i.submenu[0].checked = (view & kPreviewAllPictures) != 0;
        i.submenu[1].checked = (view & kPreviewFitMode) != 0;
    }
    return m;
}

PopUpMenu menu159State(short block, short state) {
    PopUpMenu m = baseMenu159();
    char title[32];
    std::snprintf(title, sizeof title, "Block No.%d", int(block));
    m[2].title = title;
    // The title offers the opposite of the present state; any value other than 17 counts as
    // disabled.
    m[0].title = state == 17 ? "Block disable" : "Block enable";
    return m;
}

PopUpMenu menu172State(short current) {
    PopUpMenu m = baseMenu172();
    // Mode 5 ticks index 4, while 0, 4 (the separator) or a number past the end ticks nothing.
    for (std::size_t i = 0; i < m.size(); ++i)
        if (!m[i].separator()) m[i].checked = short(i + 1) == current;
    return m;
}

PopUpMenu menu178State() {
    return baseMenu178();
}

short popUpItemNumber(const PopUpMenu& menu, std::size_t item, int sub) {
    if (item >= menu.size()) return 0;
    const PopUpItem& top = menu[item];
    if (top.separator() || !top.enabled) return 0;
    if (sub < 0) return short(item + 1);
    if (std::size_t(sub) >= top.submenu.size()) return 0;
    int base = 100;
    // Only enabled items with a submenu use up a hundred, so disabling one lowers the numbers of
    // later submenus.
    for (std::size_t i = 0; i < item; ++i)
        if (!menu[i].separator() && menu[i].enabled && !menu[i].submenu.empty()) base += 100;
    int n = 0;
    for (int k = 0; k <= sub; ++k) {
        const PopUpItem& s = top.submenu[std::size_t(k)];
        if (s.separator() || !s.enabled) {
            // A skipped entry takes no number, but asking for that entry itself answers 0. In the
            // picture menu, item 9 with sub 1 gives 100 + 2 = 102.
            if (k == sub) return 0;
            continue;
        }
        ++n;
    }
    return short(base + n);
}

} // namespace q7n::globalview
