// The global view window's print button, result display pop-up, no-erase checkbox and its
// information, file and past menus. The choices are display_flow.h's rules; here they meet the
// widgets, the preference words and the past store.
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "editor/boardview/view_hooks.h"
#include "editor/globalview/display_flow.h"
#include "editor/globalview/global_side.h"
#include "editor/globalview/global_view.h"
#include "editor/globalview/global_view_port.h"
#include "editor/globalview/panels/global_view_dialog.h"
#include "editor/globalview/panels/global_view_flow.h"
#include "editor/globalview/panels/whole_view.h"
#include "imaging/labelling/draw_tools.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"
#include "model/settings/sys_config.h"
#include "model/settings/user_levels.h"
#include "platform/log/message_strings.h"
#include "platform/resources/resources.h"
#include "platform/system/alert_hook.h"
#include "platform/system/hooks.h"
#include "platform/ui/alerts.h"
#include "platform/ui/click_counting.h"
#include "ui/dialog_filter.h"

namespace q7n::globalview {
namespace {

// The window's result display pop-up entries and what closes the window after one.
constexpr Boolean kCloseWindow = 5;
// How many past boards the past menu lists, the held past board, and the remembered variant of the
// information menu's first item (bit 1).
constexpr std::size_t kPrefPastListed = 726;
constexpr std::size_t kPrefHeldPast = 758;
constexpr std::size_t kPrefInfoVariant = 842;
constexpr UInt32 kInfoVariantBit = 0x2;
// The caution before clearing and the notes on a held past board.
constexpr short kCautionList = 129;
constexpr short kClearCaution = 7;
constexpr short kPastNoteList = 133;
constexpr short kPastHeldNote = 10;
constexpr short kPastReleasedNote = 11;
// The print's display mode carries this bit, so that the page knows it prints the window.
constexpr UInt32 kPrintingWindow = 0x80000000u;

long boardsOfSide() {
    return myConfig[gSide == kSideB ? 33 : 32];
}

// The NG count of the global side's objects on the board index back (0 the newest).
long boardNgCount(long index) {
    return labelling::drawToolHooks().pastNgCount(index);
}

bool option() {
    return ui::CGKey(4);
}

QString localisedKey(const char* key) {
    const auto hit = res::localizedString(key, "WholeView");
    return QString::fromStdString(hit ? *hit : std::string(key));
}

// The text of a note formatted with a number, shown as a note.
void noteWithNumber(short list, short index, long n) {
    char text[256];
    std::snprintf(text, sizeof text, getCStrings(list, index), n);
    Str255 p{};
    const std::size_t len = std::min<std::size_t>(std::strlen(text), 253);
    p[0] = static_cast<unsigned char>(len);
    std::memcpy(p + 1, text, len);
    doNote2(p);
}

} // namespace

Boolean CGlobalView::hitGlobalViewControl(short tag) {
    switch (tag) {
    case kGlobalViewPrint: {
        // The page routine reads the window's mode and zoom from the shared memory while it prints.
        gvAllOptionsFlag = SInt32(viewMode_ | kPrintingWindow);
        GlobalZoomMemory& kept = globalZoomMemory();
        kept.subScale = zoom_.scale;
        kept.getVrRect = zoom_.rect;
        kept.memVrRect = zoomMemRect_;
        boardview::viewHooks().doPrintMain(parentWindow_, boardview::kPrintGlovalView, 1);
        gvAllOptionsFlag = 0;
        return false;
    }
    case kGlobalViewResultMode: {
        if (wholeViewController == nullptr) return false;
        QWidget* w = wholeViewController->window();
        const short entry = short(wholeViewController->getPopUpButtonIndex(w, kGlobalViewResultMode) + 1);
        const ResultModeChoice c = resultModeChoice(entry, globalDisplayMode());
        setGlobalDisplayMode(c.mode);
        if (c.openOverlay) globalViewPort().openOverLayWinQ7N_Window();
        if (c.runSettings) {
            wholeViewController->setPopUpButtonIndex(w, kGlobalViewResultMode, 0);
            ui::doGVResultSet();
        }
        if (!c.reopen) return false;
        // The view reopens in the new mode once this window is gone, as the posted event does.
        QTimer::singleShot(0, [] { doGlobalView(); });
        raiseChangeCounter();
        if (getGVNoErase(nullptr) == kNoEraseHold) setGVNoErase(1);
        return kCloseWindow;
    }
    case kGlobalViewNoErase: {
        QCheckBox* box = nullptr;
        if (wholeViewController != nullptr)
            box = qobject_cast<QCheckBox*>(
                wholeViewController->searchTagID(wholeViewController->window(), kGlobalViewNoErase));
        if (box == nullptr) return false;
        // The click moves the box on from what it showed: off to on, on to off, mixed stays mixed
        // (the rule below then decides), whatever state the toolkit cycled it to.
        const int state = noErase_ == 0 ? 1 : noErase_ == kNoEraseHold ? -1 : 0;
        const bool turnedOn = state == 1;
        const NoEraseChoice c =
            noEraseChoice(state, turnedOn, ui::CGKey(8) && ui::CGKey(0x8000), getGVNoErase(nullptr));
        box->setCheckState(c.box == -1 ? Qt::PartiallyChecked : c.box != 0 ? Qt::Checked : Qt::Unchecked);
        noErase_ = SInt32(c.value);
        setGVNoErase(c.value);
        resetClicks();
        return false;
    }
    default:
        return false;
    }
}

void CGlobalView::modifyGVTitle(long pastIndex) {
    const std::string title = pastBoardTitle(boardNgCount(pastIndex), boardsOfSide(), pastIndex);
    Str255 p{};
    p[0] = static_cast<unsigned char>(std::min<std::size_t>(title.size(), 255));
    std::memcpy(p + 1, title.data(), p[0]);
    SetWTitle_ForWholeView(fWindow, p);
}

short CGlobalView::hitLeftGVButton(short tag, QPushButton* sender) {
    if (wholeViewController == nullptr) return 0;
    switch (tag) {
    case kGlobalViewInfo:
        infoMenu(sender);
        return 0;
    case kGlobalViewFile: {
        if (menusHiddenFor(getUserLevel())) return 0;
        const SInt32 s = wholeViewController->doPopUpMenuVuzo(wholeViewController->window(),
                                                              wholeViewController->menu151(), sender);
        if (s >= 1 && s <= 4) ExportDatas(parentWindow_, getNowGVPtr(), pastIndex_, short(s));
        return 1;
    }
    case kGlobalViewPast:
        if (menusHiddenFor(getUserLevel())) return 0;
        pastMenu(sender);
        return 2;
    default:
        return 0;
    }
}

void CGlobalView::infoMenu(QPushButton* sender) {
    GlobalView* v = getNowGVPtr();
    if (v == nullptr) return;
    QMenu* menu = wholeViewController->menu150();
    const bool optionHeld = option();
    const InfoMenuState state =
        infoMenuState(v->labelFlags, prefs::read<UInt32>(kPrefWantedMirror), optionHeld,
                      (prefs::read<UInt32>(kPrefInfoVariant) & kInfoVariantBit) != 0);
    const QList<QAction*> items = menu->actions();
    for (int i = 0; i < items.size() && i < kInfoMenuItems; ++i) {
        if (items[i]->isSeparator()) continue;
        items[i]->setCheckable(true);
        items[i]->setChecked(state.ticked[i]);
    }
    if (!items.isEmpty()) items[0]->setText(localisedKey(state.alternateFirst ? "STR130_26" : "STR130_25"));
    const SInt32 s = wholeViewController->doPopUpMenuVuzo(wholeViewController->window(), menu, sender);
    EventRecord none{};
    if (s >= 1 && s <= 8) {
        v->labelFlags = toggleLabel(v->labelFlags, short(s));
        Update(none);
        upedconfig = 1;
        if (s == 1 && optionHeld) {
            UInt32 word = prefs::read<UInt32>(kPrefInfoVariant);
            word = (v->labelFlags & 1) ? (word | kInfoVariantBit) : (word & ~kInfoVariantBit);
            prefs::write<UInt32>(kPrefInfoVariant, word);
        }
    } else if (s == kInfoMirrorVertical || s == kInfoMirrorHorizontal) {
        prefs::write<UInt32>(kPrefWantedMirror,
                             prefs::read<UInt32>(kPrefWantedMirror) ^ (s == kInfoMirrorVertical ? 1u : 2u));
        mirrorGVworld(v);
        prefs::write<SInt32>(kPrefChangeCounter, 1);
        Update(none);
    } else if (s == kInfoResultSettings) {
        if (ui::doGVResultSet()) Update(none);
    }
}

void CGlobalView::pastMenu(QPushButton* sender) {
    QMenu* menu = wholeViewController->menu152();
    const QList<QAction*> items = menu->actions();
    for (int i = kPastFixedItems; i < items.size(); ++i) {
        menu->removeAction(items[i]);
        delete items[i];
    }
    const long boards = boardsOfSide();
    for (const PastMenuRow& row : pastMenuRows(boards, prefs::read<SInt32>(kPrefPastListed), nowPushed_ != 0,
                                               pastIndex_, boardNgCount)) {
        QAction* a = wholeViewController->doPopUpMenuVuzo_sub(menu, QString::fromUtf8(row.title.c_str()));
        if (row.ticked) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        menu->addAction(a);
    }
    const SInt32 chosen = wholeViewController->doPopUpMenuVuzo(wholeViewController->window(), menu, sender);
    const PastChoice c = pastChoice(short(chosen < 0 ? 0 : chosen), short(menu->actions().size()));
    long index = pastIndex_;
    bool swap = false;
    switch (c.action) {
    case PastAction::ShowBoard:
        index = c.pastIndex;
        if (option()) {
            if (index != 0)
                noteWithNumber(kPastNoteList, kPastHeldNote, -index);
            else if (prefs::read<SInt32>(kPrefHeldPast) != 0)
                doNote(kPastNoteList, kPastReleasedNote);
            prefs::write<SInt32>(kPrefHeldPast, SInt32(index));
            prefs::write<SInt32>(kPrefChangeCounter, 1);
        }
        swap = true;
        break;
    case PastAction::Setting:
        if (globalViewPort().setPast(&index)) prefs::write<SInt32>(kPrefChangeCounter, 1);
        swap = true;
        break;
    case PastAction::ClearCounters:
        if (doCaution(kCautionList, kClearCaution) == 1) {
            clearLogdata();
            index = 0;
            upedconfig = 1;
        }
        break;
    case PastAction::ClearResults:
        if (doCaution(kCautionList, kClearCaution) == 1) {
            if (clearObjDatas() == 0) {
                index = 0;
                swap = true;
            }
            upedconfig = 1;
        }
        break;
    case PastAction::None:
        break;
    }
    if (swap) globalViewPort().swapPast(index);
    // Cleared result data leave no past boards either.
    if (c.action == PastAction::ClearResults && swap)
        hooks::Hooks<model::SettingsHooks>::get().clearAllPast();
    pastIndex_ = SInt32(index);
    modifyGVTitle(pastIndex_);
    EventRecord none{};
    Update(none);
}

} // namespace q7n::globalview
