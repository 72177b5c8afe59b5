// The body adjust tab: the selected trap's reference images binarised as the trap judges them, its
// area of the object's image gridded and compared with the selected reference image, and the
// controls that edit the trap.
#include "checks/chip/panels/ic_body_adjust.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "checks/chip/ic_body.h"
#include "checks/chip/ic_body_hooks.h"
#include "checks/chip/lead_core.h"
#include "checks/chip/lead_editor_values.h"
#include "checks/chip/panels/chip_parts_ports.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/buffer_copies.h"
#include "checks/matching/ic_image_ops.h"
#include "checks/stampkinds/path_check.h"
#include "imaging/formats/argb_images.h"
#include "model/stamps/stamp_copy.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/gport.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "ui/panels/panel_pieces.h"
#include "ui/panels/tm_utility.h"
#include "ui/qt_images.h"

namespace q7n::chip {

namespace {

// The first four keys are the adjust values, kept in the trap. "vimDatas" is the trap's array of
// reference images, and each of those holds its own "vimData", "modify", "offPt" and
// "match_result". The trap itself also has an "offPt", beside its "rect", "match_limit" and "NG".
constexpr const char* kAutoBW = "autoBW";
constexpr const char* kManualBW = "manualBW";
constexpr const char* kBlur = "blur";
constexpr const char* kGrid = "grid";
constexpr const char* kKindOfWorld = "kindOfWorld";
constexpr const char* kVimDatas = "vimDatas";
constexpr const char* kVimData = "vimData";
constexpr const char* kModify = "modify";
constexpr const char* kOffPt = "offPt";
constexpr const char* kRect = "rect";
constexpr const char* kMatchLimit = "match_limit";
constexpr const char* kMatchResult = "match_result";
constexpr const char* kNG = "NG";

// The lighting kinds the trap pop-up offers, by index, as the lighting names of the machine.
constexpr const char* kLightingTitles[] = {"None",        "Light_Main", "Light_Main+DOAL.",
                                           "Light_DOAL.", "Light_Side", "Light_Side+DOAL."};

double numberIn(const plist::Dict& d, std::string_view key, double fallback) {
    const auto it = d.find(key);
    // A value stored as text counts as missing, so "0.7" gives the fallback and not 0.7.
    if (it == d.end() || it->second.isString()) return fallback;
    return it->second.number().value_or(fallback);
}

// A missing or non-geometric entry gives the point 0, 0, which the callers treat as no offset.
CGPoint pointIn(const plist::Dict& d, std::string_view key) {
    const auto it = d.find(key);
    const plist::Geometry* g = it == d.end() ? nullptr : it->second.geometry();
    return g ? CGPoint{float(g->x), float(g->y)} : CGPoint{};
}

plist::Value pointValue(CGPoint p) {
    return plist::Geometry{plist::Geometry::Kind::Point, double(p.x), double(p.y), 0, 0};
}

// The pointer leads into the trap's own array, so it must not be used after the trap has been
// replaced or its image list reassigned.
plist::Array* referenceImagesOf(plist::Dict& trap) {
    const auto it = trap.find(kVimDatas);
    return it == trap.end() ? nullptr : it->second.array();
}

// A buffer that frees its pixels when it goes.
struct OwnedBuffer {
    vImage_Buffer b{};
    OwnedBuffer() = default;
    // Copying is forbidden because two owners would free the same pixels.
    OwnedBuffer(const OwnedBuffer&) = delete;
    OwnedBuffer& operator=(const OwnedBuffer&) = delete;
    // Pixels put into b must come from malloc, since they are released with free. A buffer that
    // was never filled is fine, as free ignores null.
    ~OwnedBuffer() { std::free(b.data); }
    bool empty() const { return !b.data || b.width == 0 || b.height == 0; }
};

// A copy of the reference image's pixels, in the object's orientation when it was taken in the
// unturned view ("modify" 0) and the object is turned.
bool referenceImageForView(const plist::Dict& image, int angle, OwnedBuffer& out) {
    const auto data = image.find(kVimData);
    if (data == image.end() || !data->second.data()) return false;
    const vImage_Buffer view = leadImageView(*data->second.data());
    if (!view.data) return false;
    // At angle 90 an image with "modify" 0 is turned, while one with any other value is only
    // copied, as is every image when the angle is 0.
    if (angle != 0 && numberIn(image, kModify, 0) == 0)
        return vImageRotate90(&view, &out.b, bodyTurnModeB(angle)) == 0 && out.b.data;
    // The view's pixels belong to the stored data. The caller binarises the result, so it needs
    // pixels of its own or the reference image would be altered.
    if (!makeVimage_Buffer(long(view.width), long(view.height), &out.b) || !out.b.data) return false;
    return vImageCopyData(&view, &out.b, 4) == 0;
}

// Reference images and the trap's cut both pass through here with the same values, which is what
// makes them comparable. The fallbacks equal those of defaultBodyAdjustValues().
void binarise(vImage_Buffer* b, const plist::Dict& values) {
    filterBodyBW(b, nullptr, int(numberIn(values, kAutoBW, 1)), float(numberIn(values, kManualBW, 0.5)),
                 int(numberIn(values, kBlur, 0)));
}

QImage qImageOf(const vImage_Buffer& b) {
    return ui::qImageOfNSImage(vImage2NSImage(&b));
}

// The value a control holds, as its tag's action reads it.
double valueOf(QObject* sender) {
    if (auto* box = qobject_cast<QCheckBox*>(sender)) return box->isChecked() ? 1 : 0;
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(sender)) return spin->value();
    if (auto* spin = qobject_cast<QSpinBox*>(sender)) return spin->value();
    if (auto* popUp = qobject_cast<QComboBox*>(sender)) return popUp->currentIndex();
    // Buttons carry no value; their actions go by the tag alone.
    return 0;
}

} // namespace

// ---- The reference image list ----

BodyImageTableView::BodyImageTableView(QWidget* parent) : QTableWidget(parent) {
    // Column 0 shows the picture and column 1 the offset at which it was taken.
    setColumnCount(2);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    horizontalHeader()->setVisible(false);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);
}

int BodyImageTableView::selectedRow() const {
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void BodyImageTableView::mousePressEvent(QMouseEvent* event) {
    // The base class must handle the press first, because it moves the selection that is read
    // next.
    QTableWidget::mousePressEvent(event);
    const int row = selectedRow();
    // A click on the row that is already shown does nothing. The row count is compared too, since
    // after an addition or deletion the same row number can stand for another image.
    if (row == lastSelectedRow && rowCount() == lastNumberOfRows) return;
    // Noted before the callback, which rebuilds this very table and its selection.
    lastSelectedRow = row;
    lastNumberOfRows = rowCount();
    if (changed) changed(row);
}

// The keys set here also decide which entries bodyValuesOf() reads from a trap, and so what is
// carried over when images are added. A new adjust value has to be entered here to take part.
plist::Dict defaultBodyAdjustValues() {
    plist::Dict d;
    d[kAutoBW] = 1;
    d[kManualBW] = 0.5;
    d[kBlur] = 0;
    d[kGrid] = 0;
    return d;
}

// ---- The tab ----

BodyAdjustTab::BodyAdjustTab(BodyAdjustHost& host, QWidget* parent) : QWidget(parent), host_(host) {
    auto* layout = new QVBoxLayout(this);
    mImageTable = new BodyImageTableView(this);
    mImageTable->changed = [this](int row) { BodyImageTableView_Change(row); };
    layout->addWidget(mImageTable, 1);

    auto connectButton = [this](QPushButton* b) {
        // The button's tag picks the action, so all buttons can share one handler.
        QObject::connect(b, &QPushButton::clicked, this, [this, b] { BodyAdjustAction(b); });
        return b;
    };
    auto* images = new QHBoxLayout;
    images->addWidget(connectButton(ui::taggedButton(this, kBodyAdjustAddImage, "Add")));
    images->addWidget(connectButton(ui::taggedButton(this, kBodyAdjustReplaceImage, "Replace")));
    images->addWidget(connectButton(ui::taggedButton(this, kBodyAdjustDeleteImage, "Delete")));
    images->addWidget(connectButton(ui::taggedButton(this, kBodyAdjustImage180, "180")));
    layout->addLayout(images);

    auto label = [this](const char* key) {
        return new QLabel(ui::TMUtility::localizedStringForKey(QString::fromUtf8(key), QString()), this);
    };
    auto* values = new QGridLayout;
    autoBW_ = new QCheckBox(ui::TMUtility::localizedStringForKey(QStringLiteral("auto"), QString()), this);
    autoBW_->setProperty("tag", int(kBodyAdjustAutoBW));
    // This signal and the spin boxes' valueChanged also fire when the program sets a value;
    // BodyAdjustAction() ignores them while filling_ is on.
    QObject::connect(autoBW_, &QCheckBox::toggled, this, [this] { BodyAdjustAction(autoBW_); });
    values->addWidget(autoBW_, 0, 0);
    manualBW_ = new QDoubleSpinBox(this);
    manualBW_->setRange(0, 1);
    manualBW_->setSingleStep(0.01);
    manualBW_->setProperty("tag", int(kBodyAdjustManualBW));
    QObject::connect(manualBW_, &QDoubleSpinBox::valueChanged, this, [this] { BodyAdjustAction(manualBW_); });
    values->addWidget(manualBW_, 0, 1);
    values->addWidget(label("blur"), 1, 0);
    blur_ = new QSpinBox(this);
    // Values set from a trap are held to this range too, so a stored blur of 30 would be shown as
    // 20 although mBodyAdjustControl still holds 30.
    blur_->setRange(0, 20);
    blur_->setProperty("tag", int(kBodyAdjustBlur));
    QObject::connect(blur_, &QSpinBox::valueChanged, this, [this] { BodyAdjustAction(blur_); });
    values->addWidget(blur_, 1, 1);
    values->addWidget(label("divide"), 2, 0);
    grid_ = new QSpinBox(this);
    grid_->setRange(0, 64);
    grid_->setProperty("tag", int(kBodyAdjustGrid));
    QObject::connect(grid_, &QSpinBox::valueChanged, this, [this] { BodyAdjustAction(grid_); });
    values->addWidget(grid_, 2, 1);
    values->addWidget(label("lighting"), 3, 0);
    mLightingButton_Body = new QComboBox(this);
    for (const char* title : kLightingTitles)
        mLightingButton_Body->addItem(
            ui::TMUtility::localizedStringForKey(QString::fromUtf8(title), QString()));
    mLightingButton_Body->setProperty("tag", int(kBodyAdjustLighting));
    // activated fires for a choice by the user and not for setCurrentIndex, so showing a trap's
    // lighting does not set off changeLighting().
    QObject::connect(mLightingButton_Body, &QComboBox::activated, this,
                     [this] { BodyAdjustAction(mLightingButton_Body); });
    values->addWidget(mLightingButton_Body, 3, 1);
    layout->addLayout(values);

    auto* views = new QHBoxLayout;
    views->addWidget(connectButton(ui::taggedButton(this, kBodyAdjustToggle, "Toggle")));
    views->addWidget(connectButton(ui::taggedButton(this, kBodyAdjustRefresh, "Refresh")));
    views->addWidget(connectButton(ui::taggedButton(this, kBodyAdjustLeadTab, "Leads")));
    layout->addLayout(views);
    // No trap has been read yet, so this shows the defaults.
    showControlValues();
}

QWidget* BodyAdjustTab::control(int tag) const {
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("tag").isValid() && w->property("tag").toInt() == tag) return w;
    return nullptr;
}

// Returns the first selected trap, or null without an editor or a selection; index is written only
// when something is selected. The pointer leads into the editor's data, so callers fetch it again
// after the editor has added an image.
plist::Dict* BodyAdjustTab::selectedTrap(std::size_t* index) const {
    ui::PathEditor* editor = host_.pathEditor();
    if (!editor) return nullptr;
    const std::vector<std::size_t> selection = editor->selectionIndexes();
    if (selection.empty()) return nullptr;
    if (index) *index = selection.front();
    return editor->pathAt(selection.front());
}

plist::Dict BodyAdjustTab::bodyValuesOf(const plist::Dict& trap) const {
    plist::Dict values = defaultBodyAdjustValues();
    // Starts from the defaults and takes over those the trap has as numbers. A trap with grid 4
    // and no blur gives grid 4 and blur 0.
    for (auto& [key, value] : values) {
        const auto it = trap.find(key);
        if (it != trap.end() && it->second.number()) value = it->second;
    }
    return values;
}

void BodyAdjustTab::storeBodyValues(plist::Dict& trap, const plist::Dict& values) {
    for (const auto& [key, value] : values) trap[key] = value;
}

void BodyAdjustTab::showControlValues() {
    const plist::Dict values = mBodyAdjustControl.empty() ? defaultBodyAdjustValues() : mBodyAdjustControl;
    // Setting the controls fires their change signals. Without the flag each would be stored into
    // the trap as an edit and rebuild the view.
    filling_ = true;
    autoBW_->setChecked(numberIn(values, kAutoBW, 1) != 0);
    manualBW_->setValue(numberIn(values, kManualBW, 0.5));
    blur_->setValue(int(numberIn(values, kBlur, 0)));
    grid_->setValue(int(numberIn(values, kGrid, 0)));
    filling_ = false;
}

void BodyAdjustTab::fillImageTable(int selectRow) {
    filling_ = true;
    mImageTable->clearContents();
    // Row i of the table stands for entry i of mBodyImageList and of rowPixels_, which the
    // comparison relies on when it is given a row.
    mImageTable->setRowCount(int(mBodyImageList.size()));
    for (std::size_t i = 0; i < mBodyImageList.size(); ++i) {
        const BodyImageRow& row = mBodyImageList[i];
        auto* picture = new QTableWidgetItem;
        picture->setData(Qt::DecorationRole, QPixmap::fromImage(row.image));
        mImageTable->setItem(int(i), 0, picture);
        mImageTable->setItem(
            int(i), 1, new QTableWidgetItem(QStringLiteral("%1, %2").arg(row.offPt.x).arg(row.offPt.y)));
    }
    mImageTable->clearSelection();
    // A row outside the list, such as -1 or one left from a longer list, selects nothing.
    if (selectRow >= 0 && selectRow < mImageTable->rowCount()) mImageTable->selectRow(selectRow);
    filling_ = false;
}

void BodyAdjustTab::setUpBodyAdjustView(int keepRow) {
    OBJ** obj = host_.editedObject();
    const int angle = obj && *obj ? rollFlag2Angle((**obj).rollFlag) : 0;
    // The selection has to be read before the table is emptied below. Only keepRow 1 asks for it
    // to be kept.
    const int noted = keepRow == 1 ? mImageTable->selectedRow() : -1;
    mBodyImageList.clear();
    rowPixels_.clear();
    fillImageTable(-1);

    std::size_t index = 0;
    plist::Dict* trap = selectedTrap(&index);
    // With no trap selected the list stays empty and the controls keep the values they last
    // showed.
    if (!trap) return;

    mBodyAdjustControl = bodyValuesOf(*trap);
    showControlValues();
    filling_ = true;
    // The pop-up has six entries, so a stored kind outside 0 to 5 is shown as the nearest of them;
    // the trap's own value is not changed here.
    mLightingButton_Body->setCurrentIndex(
        std::clamp(int(numberIn(*trap, kKindOfWorld, 0)), 0, mLightingButton_Body->count() - 1));
    filling_ = false;

    if (const plist::Array* images = referenceImagesOf(*trap)) {
        for (const plist::Value& v : *images) {
            const plist::Dict* image = v.dict();
            OwnedBuffer b;
            if (!image || !referenceImageForView(*image, angle, b)) continue;
            // Done before the image goes into both lists, so the table shows exactly the pixels
            // that the comparison uses.
            binarise(&b.b, mBodyAdjustControl);
            mBodyImageList.push_back(BodyImageRow{qImageOf(b.b), pointIn(*image, kOffPt)});
            rowPixels_.push_back(leadImageData(b.b));
        }
    }
    int& best = host_.bestMatchIndex();
    // A best match noted by setBestMatchIndex() goes before the kept row. It is reset right after,
    // so it steers one rebuild and later ones follow the user's selection.
    const int row = best != -1 ? best : noted;
    best = -1;
    fillImageTable(row);
    // The comparison may write the grid and the verdict into the trap. Comparing with this copy
    // means that merely looking at a trap does not report an edit.
    const plist::Dict before = *trap;
    // The row is read back from the table, because the wanted one may have been out of range; -1
    // then skips the comparison with a reference image.
    compareTrapArea(*trap, mImageTable->selectedRow());
    if (*trap != before) host_.pathEditor()->pathsEdited();
}

// Cuts the trap's area from the object's image, binarises it, draws the grid and compares it with
// the chosen reference image. The verdict goes into the trap and the marked picture into the
// editor's overlay. With row -1 the area is still drawn but the verdict is left alone.
void BodyAdjustTab::compareTrapArea(plist::Dict& trap, int row) {
    OBJ** obj = host_.editedObject();
    ui::PathEditor* editor = host_.pathEditor();
    if (!obj || !*obj || !editor) return;
    OwnedBuffer image;
    get_kindOfWorld_forBody(obj, trap, &image.b);
    if (image.empty()) return;
    const CGSize size{float(image.b.width), float(image.b.height)};
    CGRect place = icBodyHooks().logical2RectAngle(trap, size, 0);
    if (row >= 0) {
        const CGPoint off = mBodyImageList[std::size_t(row)].offPt;
        // The offset's y counts downward while the place counts upward, hence the minus sign.
        const CGPoint moved = icBodyHooks().logical2Point(off.x, -off.y, size);
        place.origin.x += moved.x;
        place.origin.y += moved.y;
    }
    // The place is kept with y upward; the image's rows run downward.
    const auto height = long(image.b.height), width = long(image.b.width);
    // With an image 100 rows high and a place at y 20 with height 30, the top row is 100 - 50 = 50
    // and the bottom row 100 - 20 = 80. Clamping keeps a trap that reaches over the edge within
    // the image.
    const long top = std::clamp(
        long(std::lround(double(height) - double(place.origin.y + place.size.height))), 0L, height);
    const long bottom = std::clamp(long(std::lround(double(height) - double(place.origin.y))), 0L, height);
    const long left = std::clamp(long(std::lround(double(place.origin.x))), 0L, width);
    const long right = std::clamp(long(std::lround(double(place.origin.x + place.size.width))), 0L, width);
    const Rect cutRect{short(top), short(left), short(bottom), short(right)};
    OwnedBuffer cut;
    // An area that lies wholly outside the image is clamped to nothing. The method then stops,
    // leaving the verdict and the overlay as they were.
    if (top >= bottom || left >= right || !vimage2vimage(&image.b, &cut.b, cutRect)) return;
    binarise(&cut.b, mBodyAdjustControl);
    OwnedBuffer comparison;
    if (!makeVimage_Buffer(long(cut.b.width), long(cut.b.height), &comparison.b) || !comparison.b.data)
        return;
    // Copied before gridDraw() draws into the cut; otherwise the grid lines would be compared with
    // the reference image as if they belonged to the part.
    vImageCopyData(&cut.b, &comparison.b, 4);

    const int grid = int(numberIn(mBodyAdjustControl, kGrid, 0));
    const CGRect whole{{0, 0}, {float(cut.b.width), float(cut.b.height)}};
    const int used = q7n::stampkinds::gridDraw(&cut.b, grid, whole);
    // gridDraw() may settle on another division than the one asked for. That number goes into the
    // trap, the adjust values and the control, so that the check below and the display agree.
    if (used != grid) {
        trap[kGrid] = used;
        mBodyAdjustControl[kGrid] = used;
        showControlValues();
    }

    if (row >= 0 && std::size_t(row) < rowPixels_.size()) {
        const vImage_Buffer reference = leadImageView(rowPixels_[std::size_t(row)]);
        if (reference.width == comparison.b.width && reference.height == comparison.b.height) {
            const float limit = float(numberIn(trap, kMatchLimit, 0));
            Ptr cells = q7n::stampkinds::gridCheckNG_Rect(&reference, &comparison.b, used, limit);
            // The result is a bare block of Rect records whose number follows from its size: at 8
            // bytes each, 24 bytes are three cells. Null counts as none.
            const std::size_t count = cells ? std::size_t(GetPtrSize(cells)) / sizeof(Rect) : 0;
            // One differing cell is enough to fail the trap; the global match is asked only when
            // no cell differs.
            if (count > 0) {
                CGContextRef c = cg::createContext(cut.b, 32, nullptr);
                CGContextSetShouldAntialias(c, true);
                CGContextSetRGBStrokeColor(c, 1, 0, 0, 1);
                // The context counts y from the foot. In a cut 40 high, a cell from row 10 to row
                // 20 is stroked at y 20 with height 10.
                const auto cutHeight = float(cut.b.height);
                for (std::size_t i = 0; i < count; ++i) {
                    Rect cell{};
                    std::memcpy(&cell, cells + i * sizeof(Rect), sizeof cell);
                    // The cell where it lies in the cut: its bottom row counted from the cut's foot.
                    CGContextStrokeRect(
                        c, CGRect{{float(cell.left), cutHeight - float(cell.bottom)},
                                  {float(cell.right - cell.left), float(cell.bottom - cell.top)}});
                }
                CGContextRelease(c);
                trap[kNG] = 1;
            } else {
                // The trap fails when the match is below the limit: 0.75 against 0.8 gives 1,
                // while a match equal to the limit passes.
                trap[kNG] = limit > q7n::stampkinds::gridGlobal_match(&reference, &comparison.b) ? 1 : 0;
            }
            if (cells) DisposePtr(cells);
        } else {
            // Images of different sizes cannot be compared cell by cell: nothing is held against
            // the trap.
            trap[kNG] = 0;
        }
    }

    // The binarised and marked cut goes back to where it was taken, so the editor shows it in
    // place within the full image.
    vImagePaste(&cut.b, &image.b, Point{short(top), short(left)});
    editor->setImage(&image.b, ui::kPathEditorOverlay0);
}

void BodyAdjustTab::addImageBy_kindOfWorld(std::size_t trapIndex) {
    ui::PathEditor* editor = host_.pathEditor();
    plist::Dict* trap = editor ? editor->pathAt(trapIndex) : nullptr;
    if (!trap) return;
    const CGPoint off = pointIn(*trap, kOffPt);
    // With an offset, the trap's rectangle is moved only while the image is added, and put back
    // afterwards; the offset is noted in the new image instead.
    const bool moved = off.x != 0 || off.y != 0;
    plist::Value keptRect;
    bool hadRect = false;
    if (moved) {
        const auto it = trap->find(kRect);
        if (it != trap->end()) {
            keptRect = it->second;
            hadRect = true;
            if (const plist::Geometry* g = it->second.geometry()) {
                plist::Geometry shifted = *g;
                // A rectangle at 10, 50 with offset 3, 2 goes to 13, 48: x is added and y
                // subtracted, the same turn of direction as in compareTrapArea().
                shifted.x += double(off.x);
                shifted.y -= double(off.y);
                (*trap)[kRect] = shifted;
            }
        }
    }
    OBJ** obj = host_.editedObject();
    // For a trap with its own lighting the editor's current image is exchanged for the one under
    // that lighting while the picture is added, and the master image is put back at once.
    if (numberIn(*trap, kKindOfWorld, 0) != 0 && obj && *obj) {
        OwnedBuffer lit;
        get_kindOfWorld_forBody(obj, *trap, &lit.b);
        editor->setImage(lit.empty() ? nullptr : &lit.b, ui::kPathEditorCurrentImage);
        editor->addImage();
        editor->setImage(host_.masterImage(), ui::kPathEditorCurrentImage);
    } else {
        editor->addImage();
    }
    // Fetched again, because adding an image changes the editor's data and the old pointer may no
    // longer hold.
    trap = editor->pathAt(trapIndex);
    if (!trap || !moved) return;
    if (hadRect) (*trap)[kRect] = keptRect;
    if (plist::Array* images = referenceImagesOf(*trap); images && !images->empty())
        if (plist::Dict* newest = images->back().dict()) (*newest)[kOffPt] = pointValue(off);
    editor->pathsEdited();
}

void BodyAdjustTab::setBestMatchIndex() {
    int& best = host_.bestMatchIndex();
    best = -1;
    plist::Dict* trap = selectedTrap();
    const plist::Array* images = trap ? referenceImagesOf(*trap) : nullptr;
    if (!images) return;
    double most = 0;
    for (std::size_t i = 0; i < images->size(); ++i) {
        const plist::Dict* image = (*images)[i].dict();
        const double match = image ? numberIn(*image, kMatchResult, 0) : 0;
        // Starting from 0 with a strict comparison, results of 0 or none leave the index at -1,
        // and equal results keep the earlier image: 0.6, 0.9, 0.9 gives 1.
        if (match > most) {
            most = match;
            best = int(i);
        }
    }
}

// Tells whether at least one trap has a lighting kind other than 0; without an editor there are no
// traps and the answer is false.
bool BodyAdjustTab::useBody_kindOfWorld() {
    ui::PathEditor* editor = host_.pathEditor();
    if (!editor) return false;
    for (std::size_t i = 0; i < editor->count(); ++i)
        if (const plist::Dict* trap = editor->pathAt(i); trap && numberIn(*trap, kKindOfWorld, 0) != 0)
            return true;
    return false;
}

void BodyAdjustTab::switchTabView(int tab) {
    int& lock = host_.lockTab();
    // The lock swallows a single request and clears itself, so the next one goes through.
    if (lock) {
        lock = 0;
        return;
    }
    if (tab == kBodyAdjustTab) {
        setBestMatchIndex();
        host_.selectTab(kBodyAdjustTab);
    } else if (tab == kLeadTab && host_.shownTab() == kBodyAdjustTab) {
        host_.selectTab(kLeadTab);
        if (ui::PathEditor* editor = host_.pathEditor()) editor->setImage(nullptr, ui::kPathEditorOverlay0);
        host_.runTest(host_.editorRecord());
        host_.flipBodyDisplay() = 0;
    }
}

void BodyAdjustTab::BodyImageTableView_Change(int row) {
    // A click that leaves no row selected changes nothing; otherwise the clicked row is kept and
    // compared.
    if (row != -1) setUpBodyAdjustView(1);
}

void BodyAdjustTab::showTrapLighting(const plist::Dict& trap) {
    OBJ** obj = host_.editedObject();
    ui::PathEditor* editor = host_.pathEditor();
    if (!obj || !*obj || !editor) return;
    OwnedBuffer lit;
    get_kindOfWorld_forBody(obj, trap, &lit.b);
    // When no picture can be made for the lighting, null is passed instead of an empty buffer.
    editor->setImage(lit.empty() ? nullptr : &lit.b, ui::kPathEditorOverlay0);
}

void BodyAdjustTab::changeLighting(int popUpIndex) {
    std::size_t index = 0;
    plist::Dict* trap = selectedTrap(&index);
    if (!trap) return;
    const int kind = lightingKindOfPopupIndex(popUpIndex);
    const int old = int(numberIn(*trap, kKindOfWorld, 0));
    // Choosing the same kind again needs no question and keeps the reference images; the lighting
    // is still shown below.
    if (kind == old) {
        (*trap)[kKindOfWorld] = kind;
    } else {
        const QString message =
            ui::TMUtility::localizedStringForKey(QStringLiteral("have_to_1pic"), QString());
        const QString ok = ui::TMUtility::localizedStringForKey(QStringLiteral("OK"), QString());
        const QString cancel = ui::TMUtility::localizedStringForKey(QStringLiteral("Cancel"), QString());
        // Another lighting makes the reference images useless, so the user is asked first. Any
        // answer but 1 puts the pop-up back to the old kind and leaves the trap untouched.
        if (runAlertPanel("", message.toUtf8().constData(), ok.toUtf8().constData(),
                          cancel.toUtf8().constData(), "") != 1) {
            filling_ = true;
            mLightingButton_Body->setCurrentIndex(std::clamp(old, 0, mLightingButton_Body->count() - 1));
            filling_ = false;
            return;
        }
        // Taken before the images are replaced and written back afterwards, so the trap keeps its
        // adjust values through the change.
        const plist::Dict values = bodyValuesOf(*trap);
        (*trap)[kKindOfWorld] = kind;
        mBodyImageList.clear();
        rowPixels_.clear();
        fillImageTable(-1);
        (*trap)[kVimDatas] = plist::Array{};
        ui::PathEditor* editor = host_.pathEditor();
        addImageBy_kindOfWorld(index);
        // The trap may have moved in the editor's data while the image was added, and again in the
        // rebuild below, so it is looked up by index each time.
        trap = editor->pathAt(index);
        if (!trap) return;
        storeBodyValues(*trap, values);
        (*trap)[kKindOfWorld] = kind;
        editor->pathsEdited();
        setUpBodyAdjustView(0);
        trap = editor->pathAt(index);
        if (!trap) return;
    }
    if (host_.editedObject()) {
        showTrapLighting(*trap);
        // An odd count means that the lighting picture is showing, so the next press of the toggle
        // goes back to the comparison.
        host_.flipBodyDisplay() = 1;
    }
    // The path editor's selection change that follows asks for a tab switch that must not happen.
    host_.lockTab() = 1;
}

void BodyAdjustTab::BodyAdjustAction(QObject* sender) {
    // This is where changes made by the program itself are stopped: showControlValues() sets
    // filling_ while it writes the controls.
    if (filling_ || !sender) return;
    BodyAdjustAction(sender->property("tag").toInt(), valueOf(sender));
}

void BodyAdjustTab::BodyAdjustAction(int tag, double value) {
    ui::PathEditor* editor = host_.pathEditor();
    std::size_t index = 0;
    plist::Dict* trap = selectedTrap(&index);
    const int row = mImageTable->selectedRow();
    auto storeValue = [&](const char* key, plist::Value v) {
        // A trap can only be found through an editor, so editor is not null past this line.
        // Without a trap the new value is dropped.
        if (!trap) return;
        (*trap)[key] = v;
        mBodyAdjustControl[key] = v;
        editor->pathsEdited();
    };
    auto addImage = [&] {
        // The adjust values are saved before the image is added and stored again in the trap that
        // is selected afterwards, so the addition does not reset them.
        const plist::Dict values = trap ? bodyValuesOf(*trap) : defaultBodyAdjustValues();
        if (trap) addImageBy_kindOfWorld(index);
        if (plist::Dict* now = selectedTrap(&index)) {
            storeBodyValues(*now, values);
            editor->pathsEdited();
        }
    };
    switch (tag) {
    case kBodyAdjustNothing:
        return;
    case kBodyAdjustAddImage:
        addImage();
        setUpBodyAdjustView(0);
        return;
    case kBodyAdjustReplaceImage:
        addImage();
        // Replacing is adding followed by replaceImage() on the row that was selected beforehand;
        // without a selected row it remains a plain addition.
        if (row >= 0 && editor) {
            editor->replaceImage(row);
            // The replaced image stays selected.
            mImageTable->selectRow(row);
            setUpBodyAdjustView(1);
        } else {
            setUpBodyAdjustView(0);
        }
        return;
    case kBodyAdjustRefresh:
        setUpBodyAdjustView(1);
        return;
    case kBodyAdjustDeleteImage:
        // The last reference image of a trap stays: a trap without one could never match.
        if (mImageTable->rowCount() > 1 && row >= 0 && editor) editor->delImage(row);
        // No row is kept, since after a deletion the old number would stand for another image.
        setUpBodyAdjustView(0);
        return;
    case kBodyAdjustAutoBW:
        // The value has to be in the trap before the rebuild, which reads the adjust values from
        // there and binarises the images and the cut with them.
        storeValue(kAutoBW, int(value));
        setUpBodyAdjustView(1);
        return;
    case kBodyAdjustManualBW:
        storeValue(kManualBW, float(value));
        setUpBodyAdjustView(1);
        return;
    case kBodyAdjustBlur:
        storeValue(kBlur, float(value));
        setUpBodyAdjustView(1);
        return;
    case kBodyAdjustGrid:
        storeValue(kGrid, float(value));
        setUpBodyAdjustView(1);
        return;
    case kBodyAdjustLighting:
        changeLighting(int(value));
        return;
    case kBodyAdjustToggle: {
        int& flip = host_.flipBodyDisplay();
        const bool wasEven = flip % 2 == 0;
        ++flip;
        // From 0 the count goes to 1 and the lighting picture is shown; from 1 it goes to 2 and
        // the comparison is built again. An even count without a trap only counts on.
        if (wasEven && trap)
            showTrapLighting(*trap);
        else if (!wasEven)
            setUpBodyAdjustView(0);
        return;
    }
    case kBodyAdjustImage180:
        if (row >= 0 && editor) {
            editor->image180(row);
            setUpBodyAdjustView(1);
        } else {
            setUpBodyAdjustView(0);
        }
        return;
    case kBodyAdjustOpenTab:
        // A trap with a negative match limit does not bring up the body tab, but the view is still
        // rebuilt. The switch comes first so that the rebuild finds the best match index.
        if (!trap || numberIn(*trap, kMatchLimit, 0) >= 0) switchTabView(kBodyAdjustTab);
        setUpBodyAdjustView(0);
        return;
    case kBodyAdjustLeadTab:
        switchTabView(kLeadTab);
        return;
    default:
        setUpBodyAdjustView(0);
        return;
    }
}

} // namespace q7n::chip
