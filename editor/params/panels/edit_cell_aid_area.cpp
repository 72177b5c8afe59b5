// The cell-aid area editor's panel face. Invariant: selobj_ is set only during an opening.
#include "editor/params/panels/edit_cell_aid_area.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "checks/matching/right_angle_turn.h"
#include "editor/boardview/editor_dispatch.h"
#include "imaging/pixels/live_view_worlds.h"
#include "machine/lighting_state.h"
#include "model/objects/board_display.h"
#include "model/objects/universal_handle.h"
#include "model/panels/stamp_dock.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/modal_window.h"

namespace q7n::params {

namespace {

// Edits one cell-aid object in one of two ways, chosen in setUp by whether the object carries the
// newer record. Without it, open_EditCellAidArea fills a modal panel, waits in a nested loop for
// myAction or the close box to end it with a tag, and stores the fields only on OK. With it,
// menuFace shows a context menu, and the chosen tag is passed on in the same call, so no modal
// loop runs. The window is built once in the constructor and hidden between openings.
constexpr const char* kCellAidTable = "EditCellAidArea";

QString cellAidText(const char* key) {
    // A key without an entry in the table is shown as it stands, so a missing text never leaves an
    // empty label.
    return QString::fromStdString(res::localizedString(key, kCellAidTable).value_or(key));
}

} // namespace

EditCellAidArea::EditCellAidArea() {
    // Qt cannot make a widget before the application object exists. Returning here leaves _window
    // null, which Open_EditCellAidArea reports as false.
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load EditCellAidArea nib");
        return;
    }
    build();
}

EditCellAidArea::~EditCellAidArea() {
    // The QPointer reads null if the window has already been destroyed, and deleting null does
    // nothing.
    delete _window.data();
}

QWidget* EditCellAidArea::window() const {
    return _window.data();
}

void EditCellAidArea::build() {
    auto* w = new ui::CloseBoxDialog;
    w->setObjectName(QString::fromLatin1(kCellAidTable));
    w->closeBox = [this] { windowShouldClose(); };
    auto* range = new QLineEdit(w);
    range->setProperty("tag", int(kCellAidTagRange));
    range->setFixedWidth(60);
    // A text edit is handled as the field's action.
    QObject::connect(range, &QLineEdit::textChanged, w, [this] { myAction(kCellAidTagRange); });
    auto box = [this, w](SInt32 tag, const char* title) {
        auto* b = new QCheckBox(QString::fromLatin1(title), w);
        b->setProperty("tag", int(tag));
        // QCheckBox emits clicked for the operator's clicks but not for setChecked.
        QObject::connect(b, &QCheckBox::clicked, w, [this, tag] { myAction(tag); });
        return b;
    };
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Search range"), range);
    form->addRow(box(kCellAidTagExtraPictures, "Two extra pictures"));
    form->addRow(box(kCellAidTagBoth, "Correct X and Y"));
    form->addRow(box(kCellAidTagYOnly, "Correct Y only"));
    form->addRow(box(kCellAidTagXOnly, "Correct X only"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = ui::taggedButton(w, kCellAidTagCancel, "Cancel");
    auto* ok = ui::taggedButton(w, kCellAidTagOK, "OK");
    ok->setDefault(true);
    QObject::connect(cancel, &QPushButton::clicked, w, [this] { myAction(kCellAidTagCancel); });
    QObject::connect(ok, &QPushButton::clicked, w, [this] { myAction(kCellAidTagOK); });
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    auto* column = new QVBoxLayout(w);
    column->addLayout(form);
    column->addLayout(buttons);
    w->adjustSize();
    // Must follow the making of every control, because it works on the list of subviews as it
    // stands at this moment.
    name2name(ui::subviewsOf(w), QString::fromLatin1(kCellAidTable));
    w->setWindowTitle(cellAidText(kCellAidTable));
    _window = w;
}

void EditCellAidArea::show(const CellAidPanelValues& v) {
    setItemNum(_window, kCellAidTagRange, v.range);
    setState(_window, kCellAidTagExtraPictures, v.extraPictures);
    setState(_window, kCellAidTagBoth, v.both);
    setState(_window, kCellAidTagYOnly, v.yOnly);
    setState(_window, kCellAidTagXOnly, v.xOnly);
}

CellAidPanelValues EditCellAidArea::shown() {
    CellAidPanelValues v;
    v.range = getItemNum(_window, kCellAidTagRange);
    v.extraPictures = getState(_window, kCellAidTagExtraPictures) != 0;
    v.both = getState(_window, kCellAidTagBoth) != 0;
    v.yOnly = getState(_window, kCellAidTagYOnly) != 0;
    v.xOnly = getState(_window, kCellAidTagXOnly) != 0;
    return v;
}

int EditCellAidArea::setUp() {
    // The menu does its whole job inside this call; the 0 returned tells open_EditCellAidArea that
    // no panel run is to follow.
    if (getUniversalHandle(selobj_, kCellAid2TypeUniversal)) {
        menuFace();
        return 0;
    }
    show(readCellAidPanel(selobj_));
    return 1;
}

namespace {

void addItems(QMenu* menu, const std::vector<CellAidMenuItem>& items, SInt32* chosen) {
    for (const CellAidMenuItem& item : items) {
        const QString title = QString::fromStdString(item.title);
        QAction* action = nullptr;
        // These three tags become submenus even when their list is empty. A submenu's own action
        // is not connected, so only leaf items can write to chosen.
        if (!item.sub.empty() || item.tag == kCellAidMenuAngle || item.tag == kCellAidMenuSide ||
            item.tag == kCellAidMenuPoints) {
            QMenu* sub = menu->addMenu(title);
            addItems(sub, item.sub, chosen);
            action = sub->menuAction();
        } else {
            action = menu->addAction(title);
            // Copied by value because the lambda runs during menu.exec, after this loop and its
            // item reference are gone.
            const SInt32 tag = item.tag;
            QObject::connect(action, &QAction::triggered, menu, [chosen, tag] { *chosen = tag; });
        }
        action->setProperty("tag", int(item.tag));
        action->setEnabled(item.enabled);
        if (item.ticked) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
}

} // namespace

void EditCellAidArea::menuFace() {
    // Control is read before the menu is built, since it goes into the context the items are made
    // from; Option is read only after the menu has closed.
    const bool control = checkKey(kKeyMaskControl) != 0;
    if (gWorld) {
        Rect frame;
        GetPortBounds(gWorld, &frame);
        char line[96];
        // Both figures are shown times 100 without decimals: a weight of 0.83 against a limit of
        // 0.9 reads "83 < 90".
        std::snprintf(line, sizeof line, "Angle detection weight %0.0f < %0.0f",
                      double(Turn2RightAngle(gWorld, frame, 1)) * 100.0,
                      double(getTurn2RightAngleLimit()) * 100.0);
        model::boardDisplay::drawMsg(line);
    }
    CellAidMenuContext context;
    context.controlKey = control;
    context.doalMachine = gHasDOAL != 0;
    context.angleLimitReleased = AngleLimitRelease_;
    context.text = [](const char* key) { return cellAidText(key).toStdString(); };
    QMenu menu;
    menu.setObjectName(QString::fromLatin1(kCellAidTable));
    // The tag is a member and keeps the last choice. Without this reset, dismissing the menu would
    // repeat the previous opening's job; now it passes 0.
    menuActionTag_ = 0;
    addItems(&menu, cellAidMenu(selobj_, context), &menuActionTag_);
    menu.exec(QCursor::pos());

    CellAidMenuJob job;
    job.optionKey = checkKey(kKeyMaskOption) != 0;
    job.askNumber = [](long* value, const char* title) {
        Str255 pascal{};
        // A Pascal string holds its length in byte 0 and the text from byte 1, so a title of 5
        // characters gives 5 and then bytes 1 to 5. The cap at 255 keeps both within the Str255.
        const std::size_t n = std::min<std::size_t>(std::strlen(title), 255);
        pascal[0] = static_cast<unsigned char>(n);
        std::memcpy(pascal + 1, title, n);
        const long typed = InputNum(*value, Point{}, pascal);
        // On cancel the caller's number stays untouched and false is returned.
        if (typed == boardview::kInputNumCancelledValue) return false;
        *value = typed;
        return true;
    };
    job.openPercentPanel = [] { cellAidEditorHooks().Open_HS_CellAidAidPercent_Win(); };
    cellAid2_ItemJob(selobj_, menuActionTag_, AngleLimitRelease_, job);
}

void EditCellAidArea::myAction(SInt32 tag) {
    // The tag itself becomes the exit code of the modal loop, 1 for OK and 2 for Cancel. Outside a
    // run loop_ is null and the buttons do nothing.
    if (tag == kCellAidTagOK || tag == kCellAidTagCancel) {
        if (loop_) loop_->exit(tag);
        return;
    }
    // Relies on the axis tags being consecutive, 6 to 8. The range (3) and extra pictures (5) fall
    // through without action; their values are read from the controls at OK.
    if (tag >= kCellAidTagBoth && tag <= kCellAidTagXOnly) {
        CellAidPanelValues v = shown();
        chooseCellAidAxes(v, tag);
        show(v);
    }
}

bool EditCellAidArea::windowShouldClose() {
    if (loop_) loop_->exit(kCellAidTagCancel);
    return true;
}

bool EditCellAidArea::open_EditCellAidArea(OBJ** obj) {
    selobj_ = obj && *obj ? obj : nullptr;
    // The order matters: setUp reads the object and fills the window, so it runs only when both
    // exist.
    if (!selobj_ || !_window || setUp() != 1) {
        selobj_ = nullptr;
        return true;
    }
    _window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // A plain quit of the loop (code 0) is no answer of the panel's: the panel stays up.
    int code = 0;
    while (code == 0 && _window) code = ui::runModalWindow(*_window, loop_);
    // If the window is destroyed while the code is still 0, the loop above ends and nothing is
    // stored, just as on Cancel.
    if (code == kCellAidTagOK) writeCellAidPanel(selobj_, shown());
    if (_window) _window->hide();
    selobj_ = nullptr;
    return true;
}

Boolean Open_EditCellAidArea(OBJ** obj) {
    EditCellAidArea* editor = EditCellAidArea::defaultObject();
    if (!editor->window()) return false;
    return editor->open_EditCellAidArea(obj);
}

} // namespace q7n::params
