// The cell-aid area editor's panel face. Invariant: selobj_ is set only during an opening.
#include "editor/params/panels/edit_cell_aid_area.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "model/objects/universal_handle.h"
#include "platform/base/not_yet.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "ui/panels/modal_window.h"

namespace q7n::params {

namespace {

constexpr const char* kCellAidTable = "EditCellAidArea";

QString cellAidText(const char* key) {
    return QString::fromStdString(res::localizedString(key, kCellAidTable).value_or(key));
}

} // namespace

EditCellAidArea::EditCellAidArea() {
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load EditCellAidArea nib");
        return;
    }
    build();
}

EditCellAidArea::~EditCellAidArea() {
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
    if (getUniversalHandle(selobj_, kCellAid2TypeUniversal)) {
        // The menu face of the newer cell-aid record.
        Q7N_NOT_YET("cellAid2_ItemJob");
        return 0;
    }
    show(readCellAidPanel(selobj_));
    return 1;
}

void EditCellAidArea::myAction(SInt32 tag) {
    if (tag == kCellAidTagOK || tag == kCellAidTagCancel) {
        if (loop_) loop_->exit(tag);
        return;
    }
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
    if (!selobj_ || !_window || setUp() != 1) {
        selobj_ = nullptr;
        return true;
    }
    _window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // A plain quit of the loop (code 0) is no answer of the panel's: the panel stays up.
    int code = 0;
    while (code == 0 && _window) code = ui::runModalWindow(*_window, loop_);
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
