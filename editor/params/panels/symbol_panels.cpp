// The symbol panels. Invariants: selobj_ is set only during a run of the entry panel; the find
// list's rows name objects as they were when it was built, and going to one checks it first.
#include "editor/params/panels/symbol_panels.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "camera/field_capture.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/obj_selection.h"
#include "editor/globalview/result_drawing.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_info.h"
#include "model/objects/obj_lists.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/system/text_encoding.h"

namespace q7n::params {

namespace {

constexpr const char* kInputTable = "inputObjSymbol";
constexpr const char* kFindTable = "doFindSymbol";
constexpr long kPointingTicks = 180;
constexpr std::size_t kTextBuffer = 64;
constexpr std::size_t kCommentMax = kObjNameMax - 1; // the comment mark takes the first byte

QString panelTitle(const char* table) {
    // A missing title falls back to the table's own name, so the window is never left untitled for
    // lack of a string.
    return QString::fromStdString(res::localizedString(table, table).value_or(table));
}

// A field's text in the stored encoding, cut before a character that no longer fits.
std::string fieldText(const QString& text, std::size_t limit) {
    // Converts before cutting, because the limit counts stored bytes and not characters. A text
    // that does not convert becomes empty, and store() then writes it as such.
    const std::string bytes = enc::fromUTF8(text.toStdString(), C_Encoding()).value_or(std::string());
    return cutAtCharacter(bytes, limit);
}

QString shown(const char* bytes) {
    return QString::fromStdString(enc::toUTF8(bytes, C_Encoding()).value_or(std::string()));
}

// A comment needs the object's information record; an object without one gets it first.
void giveComment(OBJ** o, const std::string& comment) {
    // setBeginningDay() runs only when the record is missing; if it fails too, the comment is not
    // set.
    if (getObjInfoHandle(o) || setBeginningDay(o)) setObjComment(o, comment.c_str());
}

QLineEdit* field(QWidget* w, int tag) {
    // Gives null when the tag is missing or belongs to another kind of widget. Callers use the
    // result unchecked, so both fields must keep the tags build() gives them.
    return qobject_cast<QLineEdit*>(ui::MyDITL().searchTagID(w, tag));
}

} // namespace

// ---- The symbol entry ---------------------------------------------------------------------------

inputObjSymbol::inputObjSymbol() {
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load inputObjSymbol nib");
        return;
    }
    build();
}

inputObjSymbol::~inputObjSymbol() {
    delete _window;
}

void inputObjSymbol::build() {
    auto* w = new ui::CloseBoxDialog;
    w->setObjectName(QString::fromLatin1(kInputTable));
    w->setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    // The close box takes the same way out as Cancel: nothing is stored.
    w->closeBox = [this] { windowShouldClose(); };
    auto* symbol = new QLineEdit(w);
    symbol->setProperty("tag", int(kSymbolField));
    auto* comment = new QLineEdit(w);
    comment->setProperty("tag", int(kCommentField));
    comment->setMinimumWidth(240);
    // Only typing triggers these two; the setText() calls in setUp() do not, so the stamp button
    // stays disabled when the panel opens.
    QObject::connect(symbol, &QLineEdit::textEdited, w, [this] { myAction(kSymbolField); });
    QObject::connect(comment, &QLineEdit::textEdited, w, [this] { myAction(kCommentField); });
    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, int> pushes[] = {
        {"Comment to the stamp's objects", kCommentToStamp}, {"Cancel", kSymbolCancel}, {"OK", kSymbolOK}};
    for (const auto& [title, tag] : pushes) {
        auto* b = new QPushButton(QString::fromLatin1(title), w);
        b->setProperty("tag", tag);
        buttons->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, w, [this, tag = tag] { myAction(tag); });
    }
    auto* column = new QVBoxLayout(w);
    column->addWidget(new QLabel(QStringLiteral("Symbol"), w));
    column->addWidget(symbol);
    column->addWidget(new QLabel(QStringLiteral("Comment"), w));
    column->addWidget(comment);
    column->addLayout(buttons);
    name2name(ui::subviewsOf(w), QString::fromLatin1(kInputTable));
    w->setWindowTitle(panelTitle(kInputTable));
    _window = w;
}

// Needs selobj_ set and the window built; it reads the object without checking either.
bool inputObjSymbol::setUp() {
    QWidget* w = _window;
    setEnableItem(w, kCommentToStamp, false);
    // An object with stampNo 0 gets no stamp button: store(true) matches by number and would give
    // the comment to every other object that has 0.
    setHideItem(w, kCommentToStamp, (**selobj_).stampNo == 0);
    char symbol[kTextBuffer] = {};
    char comment[kTextBuffer] = {};
    getObjSymbol(selobj_, symbol);
    getObjComment(selobj_, comment);
    field(w, kSymbolField)->setText(shown(symbol));
    field(w, kCommentField)->setText(shown(comment));
    return true;
}

// Writes the fields to the object being edited and, with toStamp, the comment to all objects
// sharing its stamp number. The symbol is never spread, as it goes to selobj_ alone.
void inputObjSymbol::store(bool toStamp) {
    QWidget* w = _window;
    const std::string symbol = fieldText(field(w, kSymbolField)->text(), std::size_t(kObjSymbolMax));
    const std::string comment = fieldText(field(w, kCommentField)->text(), kCommentMax);
    setObjSymbol(selobj_, symbol.c_str(), 1);
    giveComment(selobj_, comment);
    if (!toStamp) return;
    const SInt16 number = (**selobj_).stampNo;
    // Walks both sides' lists whichever one is being edited. The edited object matches its own
    // number too, so if it is listed it simply receives the same comment again.
    for (long side : {long(kSideA), long(kSideB)})
        for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o))
            if ((**o).stampNo == number) giveComment(o, comment);
}

void inputObjSymbol::myAction(int tag) {
    QWidget* w = _window;
    switch (tag) {
    case kSymbolOK:
        // Must come before the run ends, since open_inputObjSymbol() clears selobj_ once exec()
        // returns.
        store(false);
        _window->done(1);
        break;
    case kCommentToStamp:
        store(true);
        _window->done(1);
        break;
    case kSymbolCancel:
        _window->done(2);
        break;
    case kSymbolField:
        // The last field edited decides: typing a symbol withdraws the stamp button, typing a
        // comment offers it. Comment first and symbol second therefore leaves it disabled until
        // the comment is edited again.
        setEnableItem(w, kCommentToStamp, false);
        break;
    case kCommentField:
        setEnableItem(w, kCommentToStamp, true);
        break;
    default:
        break;
    }
}

bool inputObjSymbol::windowShouldClose() {
    if (_window) _window->done(2);
    return true;
}

// The result is true for OK and cancel alike; the dialog's codes 1 and 2 are not passed on. The
// pointer is dropped afterwards so that the shared panel keeps no object between runs.
bool inputObjSymbol::open_inputObjSymbol(OBJ** obj) {
    selobj_ = obj;
    if (setUp()) {
        _window->raise();
        _window->exec();
        _window->hide();
    }
    selobj_ = nullptr;
    return true;
}

bool Open_inputObjSymbol(OBJ** obj) {
    inputObjSymbol* panel = inputObjSymbol::defaultObject();
    // Rejects a missing or emptied handle here, because setUp() and store() dereference it twice
    // without a test.
    if (!panel->window() || !obj || !*obj) return false;
    return panel->open_inputObjSymbol(obj);
}

// ---- The find list ------------------------------------------------------------------------------

doFindSymbol::doFindSymbol() {
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load doFindSymbol nib");
        return;
    }
    build();
}

doFindSymbol::~doFindSymbol() {
    delete _window;
}

void doFindSymbol::build() {
    auto* w = new ui::CloseBoxDialog;
    w->setObjectName(QString::fromLatin1(kFindTable));
    w->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    w->setModal(false);
    // Closing only hides the window, so the panel and its rows remain for the next opening.
    w->closeBox = [this] { close(); };
    mTableView = new QTableWidget(0, 1, w);
    mTableView->setHorizontalHeaderLabels({QStringLiteral("name")});
    mTableView->horizontalHeader()->setStretchLastSection(true);
    mTableView->verticalHeader()->hide();
    mTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    // The first press of a double click has already selected the row, so the cell's position is
    // not needed and the Go path serves both.
    QObject::connect(mTableView, &QTableWidget::cellDoubleClicked, w, [this] { myAction(kFindGo); });
    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, int> pushes[] = {
        {"Rebuild", kFindRebuild}, {"Close", kFindClose}, {"Go", kFindGo}};
    for (const auto& [title, tag] : pushes) {
        auto* b = new QPushButton(QString::fromLatin1(title), w);
        b->setProperty("tag", tag);
        buttons->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, w, [this, tag = tag] { myAction(tag); });
    }
    auto* column = new QVBoxLayout(w);
    column->addWidget(mTableView);
    column->addLayout(buttons);
    name2name(ui::subviewsOf(w), QString::fromLatin1(kFindTable));
    w->setWindowTitle(panelTitle(kFindTable));
    w->resize(220, 360);
    _window = w;
}

// Table row i always shows mController[i]; goToSelected() relies on this, so both are refilled
// together and the table must not be sorted by itself.
void doFindSymbol::setUp() {
    mController = findSymbolRows();
    // Lowering the count deletes the surplus items and setItem() deletes the one it replaces, so
    // repeated rebuilds do not pile up items. With no symbols the table has no rows.
    mTableView->setRowCount(int(mController.size()));
    for (std::size_t i = 0; i < mController.size(); ++i)
        mTableView->setItem(int(i), 0, new QTableWidgetItem(shown(mController[i].name.c_str())));
    // After a rebuild the same row may name another object, so a kept selection could send the
    // operator to the wrong one.
    mTableView->clearSelection();
}

void doFindSymbol::goToSelected() {
    // One column and single selection give at most one item here.
    const QList<QTableWidgetItem*> chosen = mTableView->selectedItems();
    if (chosen.isEmpty()) return;
    const std::size_t row = std::size_t(chosen.front()->row());
    if (row >= mController.size()) return;
    // The list may be older than the board; a row whose object is not found ends here, before
    // anything is moved or selected.
    OBJ** found = objectOfSymbolRow(mController[row]);
    if (!found) return;
    camera::Aptp((**found).moveX, (**found).moveY);
    // Reads the selection as it stood before selObj() below, so the order matters: the main view
    // is invalidated here only when nothing was selected.
    if (!gSelObj) boardview::invalgMainRect();
    boardview::selObj(found);
    boardview::invalPreviewRect();
    boardview::invalTvRect();
    model::boardDisplay::updateMap();
    globalview::konoObjectDesu(found, kPointingTicks);
}

void doFindSymbol::myAction(int tag) {
    switch (tag) {
    case kFindClose:
        close();
        break;
    case kFindGo:
        goToSelected();
        break;
    case kFindRebuild:
        setUp();
        break;
    default:
        break;
    }
}

void doFindSymbol::close() {
    if (_window) _window->hide();
}

bool doFindSymbol::open_doFindSymbol() {
    // Refilled at each opening, because UpdateFindSymbolVuzo() passes over a hidden panel and its
    // rows may be out of date.
    setUp();
    _window->show();
    _window->raise();
    _window->activateWindow();
    return true;
}

bool Open_doFindSymbol(OBJ** /*obj*/) {
    doFindSymbol* panel = doFindSymbol::defaultObject();
    return panel->window() ? panel->open_doFindSymbol() : false;
}

void UpdateFindSymbolVuzo() {
    // A null panel, one without a window and a hidden one all mean there is nothing to refresh.
    // The refresh is a full setUp(), so it also clears the operator's selection.
    doFindSymbol* panel = doFindSymbol::shared();
    if (panel && panel->window() && panel->window()->isVisible()) panel->setUp();
}

} // namespace q7n::params
