// The array and cell duplicate panels: thin views over the model's copies (model/objects for the
// array, editor/tools/edit/dup_cell for the cell).
#include "editor/tools/panels/dup_panels.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>
#include <vector>

#include "editor/boardview/obj_selection.h"
#include "inspection/obj_selection.h"
#include "model/objects/board_display.h"
#include "model/objects/dup_array.h"
#include "model/objects/dup_hooks.h"
#include "model/objects/duplicate.h"
#include "model/settings/prefers.h"
#include "platform/geometry/units.h"
#include "platform/log/debug_log.h"
#include "platform/ui/keyboard_mouse.h"

namespace q7n::edit {
namespace {

constexpr int kMapSide = 240;

DupArrayObj*& sharedArray() {
    static DupArrayObj* panel = nullptr;
    return panel;
}
DupCell*& sharedCell() {
    static DupCell* panel = nullptr;
    return panel;
}

// The preference is a running count, raised by one for each OK in either panel; Cancel leaves it
// alone.
void countDupPreferenceChange() {
    prefs::write<SInt32>(kPrefUpdateFlag, prefs::read<SInt32>(kPrefUpdateFlag) + 1);
}

QLineEdit* dupField(QWidget* parent, int tag) {
    auto* f = new QLineEdit(parent);
    f->setProperty("tag", tag);
    f->setMinimumWidth(90);
    return f;
}

QPushButton* dupButton(QWidget* parent, const char* title, int tag) {
    auto* b = new QPushButton(QString::fromUtf8(title), parent);
    b->setProperty("tag", tag);
    b->setAutoDefault(false);
    return b;
}

// The floating panel, in front and key.
void floatDupPanel(QDialog* d) {
    // Set before show(), because changing the flags of a visible window hides it.
    d->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    d->show();
    d->raise();
    d->activateWindow();
}

} // namespace

// ---- the array panel

DupArrayObj::DupArrayObj() {
    setObjectName(QStringLiteral("DupArrayObj"));
    setWindowTitle(QStringLiteral("Duplicate"));
    auto* grid = new QGridLayout(this);
    const std::pair<const char*, int> rows[] = {{"Number", 3}, {"X pitch", 4}, {"Y pitch", 5}};
    int r = 0;
    for (auto [label, tag] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), r, 0);
        QLineEdit* f = dupField(this, tag);
        grid->addWidget(f, r++, 1);
        // textEdited reports typing only; text set by code does not emit it, so filling the fields
        // in setUp does not come back through myAction.
        connect(f, &QLineEdit::textEdited, this, [this, tag = tag] { myAction(tag); });
    }
    // Not connected to myAction: the box has no effect on the preview and is read only at OK.
    auto* copy = new QCheckBox(QStringLiteral("Copy the pictures"), this);
    copy->setProperty("tag", 6);
    grid->addWidget(copy, r++, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (auto [title, tag] : {std::pair{"Cancel", 2}, std::pair{"OK", 1}}) {
        QPushButton* b = dupButton(this, title, tag);
        connect(b, &QPushButton::clicked, this, [this, tag = tag] { myAction(tag); });
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, r, 0, 1, 2);
    sharedArray() = this;
}

DupArrayObj* DupArrayObj::shared() {
    return sharedArray();
}

void DupArrayObj::setUp() {
    // The fields start from the values that OK stores in myAction, so edits ended by Cancel are
    // not carried over.
    setItemNum(this, 3, SInt32(dupnum));
    setItemRealDouble(this, 4, dupxp);
    setItemRealDouble(this, 5, dupyp);
    setState(this, 6, dupcopyPicFlag != 0 ? 1 : 0);
    // drawArrayPreview begins by erasing. The flag must be false here, or the XOR would draw old
    // frames instead of removing them.
    previewShown_ = false;
    drawArrayPreview();
}

void DupArrayObj::erasePreview() {
    // The frames are drawn in XOR: drawing the same ones again takes them off the board view.
    if (previewShown_) dupArrayPreview(shownNum_, shownX_, shownY_, window_);
    previewShown_ = false;
}

void DupArrayObj::drawArrayPreview() {
    erasePreview();
    // The drawn values are remembered because the fields have already changed when the next erase
    // comes: going from 3 to 4 copies, the frames for 3 are drawn again to remove them, then those
    // for 4 appear.
    shownNum_ = getItemNum(this, 3);
    shownX_ = getItemRealDouble(this, 4);
    shownY_ = getItemRealDouble(this, 5);
    // A zero answer leaves the flag false, so nothing is erased later.
    previewShown_ = dupArrayPreview(shownNum_, shownX_, shownY_, window_) != 0;
}

void DupArrayObj::myAction(int tag) {
    switch (tag) {
    case 3:
    case 4:
    case 5:
        if (isVisible()) drawArrayPreview();
        break;
    case 2:
        done(2);
        break;
    case 1: {
        dupnum = getItemNum(this, 3);
        dupxp = getItemRealDouble(this, 4);
        dupyp = getItemRealDouble(this, 5);
        // The frames come off before the board changes; a later XOR over a changed picture would
        // not cancel them.
        erasePreview();
        // With a number of 0 or less nothing is copied, but the panel still closes with 1 and the
        // preference count still rises.
        if (dupnum > 0) {
            Rect stop{};
            // The area of the Cancel button, in the panel's items, is handed to the copy as its
            // stop rectangle.
            getDPItemRect(this, 2, &stop);
            dupcopyPicFlag = short(getState(this, 6));
            if (dupArrayObjSub(dupnum, dupxp, dupyp, &stop, UInt8(dupcopyPicFlag)) != 0)
                model::boardDisplay::updateDropFrame(true);
            // Done whatever the copy answered, while the drop frame is updated only for a non-zero
            // answer.
            inspection::selObj(nullptr);
        }
        done(1);
        countDupPreferenceChange();
        break;
    }
    default:
        break;
    }
}

void DupArrayObj::closeEvent(QCloseEvent* event) {
    done(2);
    event->accept();
}

void DupArrayObj::reject() {
    done(2);
}

short DupArrayObj::open_DupArrayObj(WindowPtr window) {
    // Set before setUp, which already draws the preview with it.
    window_ = window;
    setUp();
    floatDupPanel(this);
    exec();
    // Takes the frames off after Cancel, Escape or the close box. After OK the flag is already
    // false and this does nothing.
    erasePreview();
    hide();
    return 1;
}

short DupArrayObjVuzo(WindowPtr window) {
    if (!DupArrayObj::shared()) {
        if (!QApplication::instance()) {
            DebugPrintfWithTime("failed to load DupArrayObj nib");
            return 0;
        }
        // The constructor stores the panel in sharedArray, where shared() finds it below.
        new DupArrayObj;
    }
    const short answer = DupArrayObj::shared()->open_DupArrayObj(window);
    // Runs after Cancel as well as OK.
    model::boardDisplay::updateMap();
    return answer;
}

// ---- the cell panel

DupMapView::DupMapView(DupCell* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    setFixedSize(kMapSide, kMapSide);
}

void DupMapView::paintEvent(QPaintEvent*) {
    const DupMapImage& m = owner_->mapImage();
    // The map is empty again after each closing, when open_DupCell drops it; there is nothing to
    // paint then.
    if (m.empty()) return;
    // QImage uses the pixel buffer in place without copying it, so the map must not change while
    // the image exists. A row takes four bytes per pixel: 240 pixels make 960 bytes.
    const QImage image(reinterpret_cast<const uchar*>(m.pixels.data()), int(m.width), int(m.height),
                       int(m.width * 4), QImage::Format_ARGB32);
    QPainter p(this);
    p.drawImage(rect(), image);
}

void DupMapView::mousePressEvent(QMouseEvent* event) {
    // Cleared first, so that a press outside the cells leaves -1 and mouseMoveEvent ignores the
    // drag that follows.
    xyPoint = -1;
    const QPoint at = event->position().toPoint();
    if (owner_->mapImage().empty() || !owner_->updateDupInvalid(at)) return;
    owner_->updateDupMap();
    update();
    xyPoint = owner_->cellAt(at);
}

void DupMapView::mouseMoveEvent(QMouseEvent* event) {
    if (xyPoint < 0 || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint at = event->position().toPoint();
    const long cell = owner_->cellAt(at);
    // A drag toggles each cell once, on entering it.
    if (cell < 0 || cell == xyPoint || !owner_->updateDupInvalid(at)) return;
    owner_->updateDupMap();
    update();
    // Not reached when the pointer is outside the cells, so leaving the map and returning to the
    // same cell does not toggle it again. Coming back to it from another cell does.
    xyPoint = cell;
}

DupCell::DupCell() {
    setObjectName(QStringLiteral("DupCell"));
    setWindowTitle(QStringLiteral("Duplicate cell"));
    auto* layout = new QHBoxLayout(this);
    mapView_ = new DupMapView(this, this);
    layout->addWidget(mapView_);
    auto* grid = new QGridLayout;
    const std::pair<const char*, int> rows[] = {
        {"X number", 3}, {"Y number", 4}, {"X pitch", 5}, {"Y pitch", 6}, {"Same position", 8}};
    int r = 0;
    for (auto [label, tag] : rows) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), r, 0);
        QLineEdit* f = dupField(this, tag);
        grid->addWidget(f, r++, 1);
        // "Same position" is left out because readFields does not take it; only dupWith reads it,
        // at OK.
        if (tag != 8) connect(f, &QLineEdit::textEdited, this, [this, tag = tag] { myAction(tag); });
    }
    auto* unit = new QLabel(QStringLiteral("mm"), this);
    unit->setProperty("tag", 18);
    grid->addWidget(unit, 2, 2);
    auto* copy = new QCheckBox(QStringLiteral("Copy the pictures"), this);
    copy->setProperty("tag", 7);
    connect(copy, &QCheckBox::clicked, this, [this] { myAction(7); });
    grid->addWidget(copy, r++, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (auto [title, tag] : {std::pair{"Cancel", 2}, std::pair{"OK", 1}}) {
        QPushButton* b = dupButton(this, title, tag);
        connect(b, &QPushButton::clicked, this, [this, tag = tag] { myAction(tag); });
        buttons->addWidget(b);
    }
    grid->addLayout(buttons, r, 0, 1, 3);
    layout->addLayout(grid);
    sharedCell() = this;
}

DupCell* DupCell::shared() {
    return sharedCell();
}

void DupCell::setUp() {
    // Comes before the check for an active cell, so the mark is set either way: true when the
    // panel was opened with an object.
    markDupCellSnapping(selobj != nullptr);
    if (!hasActiveCell()) return;
    ::setCursor(0);
    s_ = readDupCellSettings();
    setItemNum(this, 3, SInt32(s_.xnum));
    setItemNum(this, 4, SInt32(s_.ynum));
    setItemRobLong(this, 5, SInt32(s_.xpich));
    setItemRobLong(this, 6, SInt32(s_.ypich));
    setState(this, 7, copyPic ? 1 : 0);
    setItemNum(this, 8, SInt32(s_.samePich));
    if (gScaleType != kScaleMillimetre) setItemStr(this, 18, "inch");
    // The marks of the last opening go before the map is built, since the map is drawn from them.
    dupInvalid().clear();
    updateDupMap();
    mapView_->update();
}

// Brings the counts and pitches into s_, from which the map and the copies are made. The counts
// are limited here; the pitches are taken as they stand, because myAction limits them in the
// fields.
void DupCell::readFields() {
    s_.xnum = limitDupCount(getItemNum(this, 3));
    s_.ynum = limitDupCount(getItemNum(this, 4));
    s_.xpich = getItemRobLong(this, 5);
    s_.ypich = getItemRobLong(this, 6);
}

void DupCell::myAction(int tag) {
    switch (tag) {
    case 1:
        // The Option key is read at the moment of the click and changes how the copies are made.
        dupWith(checkKey(kKeyMaskOption) != 0);
        // The copies come before done, while map_ still holds the picture; open_DupCell empties it
        // once exec returns.
        done(1);
        countDupPreferenceChange();
        return;
    case 2:
        done(2);
        return;
    case 3:
    case 4:
        getItemLimitNum(this, tag, 0, SInt32(kDupMaxCount));
        break;
    case 5:
        // The field is rewritten only when the limit changes its value, so a pitch within range is
        // not replaced while it is being typed.
        if (getItemRobLong(this, 5) != limitDupPitchX(getItemRobLong(this, 5)))
            setItemRobLong(this, 5, SInt32(limitDupPitchX(getItemRobLong(this, 5))));
        break;
    case 6:
        if (getItemRobLong(this, 6) != limitDupPitchY(getItemRobLong(this, 6)))
            setItemRobLong(this, 6, SInt32(limitDupPitchY(getItemRobLong(this, 6))));
        break;
    case 7:
        copyPic = getState(this, 7) != 0;
        // No rebuild is needed: the map is not given this choice.
        return;
    default:
        return;
    }
    readFields();
    // Marks are kept by cell position, so a new count drops them. A change of pitch keeps them.
    if (tag == 3 || tag == 4) dupInvalid().clear();
    updateDupMap();
    mapView_->update();
}

void DupCell::dupWith(bool option) {
    readFields();
    s_.samePich = getItemNum(this, 8);
    // The default questions are used unless others have been set in the questions member.
    DupCellQuestions alerts;
    // edit:: picks the free function; the plain name would find this method. updateDupMap does the
    // same.
    edit::dupWith(s_, map_, option, copyPic, questions ? *questions : alerts);
}

long DupCell::cellAt(QPoint p) const {
    return XYNumDupInvalid(map_, s_, p.x(), p.y());
}

bool DupCell::updateDupInvalid(QPoint p) {
    const long cell = cellAt(p);
    if (cell < 0) return false;
    // A cell number packs two indexes, one in the high part and one in the low 16 bits: 131075 is
    // 0x20003, cell 2, 3. A negative number means no cell at that point and was refused above.
    dupInvalid().toggle(cell >> 16, cell & 0xFFFF);
    return true;
}

void DupCell::updateDupMap() {
    // The map is made at the size of the view, so a mouse position can be passed to cellAt without
    // scaling.
    edit::updateDupMap(map_, mapView_->width(), mapView_->height(), s_, dupInvalid());
}

void DupCell::closeEvent(QCloseEvent* event) {
    done(2);
    event->accept();
}

void DupCell::reject() {
    done(2);
}

short DupCell::open_DupCell(OBJ** obj) {
    // Set before setUp, which tests it for the snapping mark.
    selobj = obj;
    setUp();
    floatDupPanel(this);
    exec();
    // Frees the pixels between openings.
    map_ = DupMapImage{};
    hide();
    return 1;
}

short DupCellVuzo(OBJ** obj) {
    if (!DupCell::shared()) {
        if (!QApplication::instance()) {
            DebugPrintfWithTime("failed to load DupCell nib");
            return 0;
        }
        new DupCell;
    }
    const short answer = DupCell::shared()->open_DupCell(obj);
    model::boardDisplay::updateMap();
    return answer;
}

void registerDupPanels() {
    // A reference, so that the assignments below fill the shared hooks and not a copy. Until this
    // has run, the model has none of these three functions from here.
    auto& dup = model::dupHooks();
    // The array copies the board view's selection list, in list order.
    dup.selection = [] {
        long count = 0;
        Rect bounds{};
        std::vector<OBJ**> out;
        Handle list = boardview::getSelList(&count, &bounds);
        // Without a list the answer is an empty vector, and there is nothing to dispose of.
        if (!list) return out;
        for (long i = 0; i < count; ++i) {
            boardview::SelListEntry e{};
            // The entry is copied out of the raw bytes of the handle, which need not be aligned
            // for it.
            std::memcpy(&e, *list + i * long(sizeof e), sizeof e);
            // An id that no longer leads to an object is skipped, so the answer can be shorter
            // than count.
            if (OBJ** o = obj::fromId<OBJ>(e.obj)) out.push_back(o);
        }
        // The list belongs to this function, which frees it once the objects have been collected.
        DisposeHandle(list);
        return out;
    };
    dup.cellPanel = [](OBJ** obj) { return DupCellVuzo(obj); };
    dup.arrayPanel = [](WindowPtr window) { return DupArrayObjVuzo(window); };
}

} // namespace q7n::edit
