// The fillet editor panel. Invariants: copyobj_ holds the edited object as the last set-up found
// it (null without an object), so that Cancel gives back exactly that; the sheet's red-level
// slider always shows minus the stored red level, including after its step buttons, so that the
// sheet's OK (which stores minus the slider) keeps what the buttons stepped to.
#include "editor/params/panels/fillet_edit_vuzo.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "camera/live_view_step.h"
#include "checks/color/fillet_spectrum.h"
#include "checks/color/gradation.h"
#include "editor/boardview/find_areas.h"
#include "editor/params/fillet_editor_model.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/side_led.h"
#include "inspection/obj_selection.h"
#include "machine/camera_kind_flag.h"
#include "model/objects/obj_lists.h"
#include "model/settings/prefers.h"
#include "model/settings/sys_config.h"
#include "model/turns/pict_turns.h"
#include "platform/cocoa/cocoa_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/panels/custom_sliders.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/panel_pieces.h"

namespace q7n::params {

namespace {

constexpr const char* kFilletTable = "FilletEditVuzo";
// Shared by the panel's polling timer and the sheet's modal run, so a change here alters both.
constexpr int kIdleMillis = 100;
// Equal to kSpectrumStrip, so the picture plus one strip on the right and one below still fits the
// view: 220 wide leaves 200, and the strip takes it back to 220.
constexpr int kPreviewMargin = 20;     // the view's bounds less this in width and height
constexpr int kSpectrumStrip = 20;     // width of the two spectrum strips
constexpr UInt32 kFilletOptionKey = 4; // the Option key as CGKey names it

// A key with no entry in the table is returned as it stands, so a missing translation shows the
// English key instead of an empty text.
QString tableText(const char* key) {
    return QString::fromStdString(res::localizedString(key, kFilletTable).value_or(key));
}

// The tag is kept as a dynamic property of the widget, and the widget is handed back so that the
// call can sit inside addWidget().
QWidget* tagged(QWidget* w, SInt32 tag) {
    w->setProperty("tag", tag);
    return w;
}

// A three-row matrix of radio buttons.
QWidget* matrix(QWidget* parent, SInt32 tag, const char* const rows[3]) {
    // Radio buttons exclude each other among siblings only, so each matrix needs a parent widget
    // of its own. The buttons carry no tag; build() recognises the parent by its class name and
    // uses the parent's tag for all three rows.
    auto* m = new QWidget(parent);
    m->setProperty("tag", tag);
    m->setProperty("className", QStringLiteral("NSMatrix"));
    auto* grid = new QGridLayout(m);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int r = 0; r < 3; ++r) grid->addWidget(new QRadioButton(QString::fromLatin1(rows[r]), m), r, 0);
    return m;
}

ui::TinySlider* slider(QWidget* parent, double lo, double hi) {
    auto* s = new ui::TinySlider(parent);
    s->setMinimumSize(140, 24);
    s->setMin(lo);
    s->setMax(hi);
    s->setKnobValue(0);
    s->setActive(true);
    return s;
}

SInt32 prefLong(std::size_t offset) {
    return prefs::read<SInt32>(offset);
}

// Without a prefs record the write is dropped silently, so callers need no check of their own.
void setPrefLong(std::size_t offset, SInt32 v) {
    if (prefs::record()) prefs::write<SInt32>(offset, v);
}

// The pixels of a 32-bit world's rectangle as a picture.
QImage imageOfWorld(GWorldPtr world, const Rect& r) {
    // The rectangle is in the world's own coordinates, which need not start at zero, so the
    // bounds' top and left are subtracted to find a pixel. Parts of the rectangle outside the
    // bounds stay black instead of being read from foreign memory. An empty rectangle gives a null
    // image.
    PixMapHandle pm = GetGWorldPixMap(world);
    const Rect b = (**pm).bounds;
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return {};
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    const SInt32 rowBytes = GetPixRowBytes(pm);
    for (int y = 0; y < height; ++y) {
        const int v = r.top + y - b.top;
        if (v < 0 || v >= b.bottom - b.top) continue;
        auto* d = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int h = r.left + x - b.left;
            if (h < 0 || h >= b.right - b.left) continue;
            // Rows are rowBytes apart, which may be more than four times the width. With rowBytes
            // 640, row 2 and column 3 lie at 2 * 640 + 4 * 3 = 1292. Byte 0 of each pixel is
            // skipped; bytes 1 to 3 are red, green and blue.
            const UInt8* s = base + std::ptrdiff_t(v) * rowBytes + 4 * h;
            d[x] = qRgb(s[1], s[2], s[3]);
        }
    }
    return image;
}

// One slot serves both shared(), which fills it, and existing(), which only looks. The reference
// lets shared() assign through it.
FilletEditVuzo*& sharedSlot() {
    static FilletEditVuzo* panel = nullptr;
    return panel;
}

} // namespace

// ---- Preview ------------------------------------------------------------------------------------

FilletEditView::FilletEditView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(220, 180);
}

// A null image is allowed and clears the view: paintEvent() then paints the background alone.
void FilletEditView::setImage(const QImage& image) {
    image_ = image;
    update();
}

void FilletEditView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (!image_.isNull()) p.drawImage(QPoint(0, 0), image_);
}

// ---- Making and opening -------------------------------------------------------------------------

FilletEditVuzo* FilletEditVuzo::shared() {
    // Makes the panel at the first call. Widgets cannot be made before the application object
    // exists, so such an early call returns null and leaves the slot empty; a later call tries
    // again.
    FilletEditVuzo*& panel = sharedSlot();
    if (!panel) {
        if (!QApplication::instance()) {
            DebugPrintfWithTime("failed to load FilletEditVuzo nib");
            return nullptr;
        }
        // Kept until the process ends, as the toolkit's windows outlive their users.
        panel = new FilletEditVuzo();
    }
    return panel;
}

FilletEditVuzo* FilletEditVuzo::existing() {
    return sharedSlot();
}

FilletEditVuzo::FilletEditVuzo() {
    // The order matters. The sheet is a child of window_, so the window must exist first; and
    // build() connects the buttons it finds anywhere below window_, so a sheet made earlier would
    // have its buttons sent to HandleItemHit() as well.
    build();
    buildSheet();
    // Localised through the panel's own table, both windows and the title.
    name2name(ui::subviewsOf(window_), QString::fromLatin1(kFilletTable));
    name2name(ui::subviewsOf(sheet_), QString::fromLatin1(kFilletTable));
    window_->setWindowTitle(tableText("Fillet"));
}

FilletEditVuzo::~FilletEditVuzo() {
    // The sheet goes first because window_ is its parent and would delete it too; the other way
    // round it would be deleted twice.
    delete sheet_;
    delete window_;
}

void FilletEditVuzo::build() {
    window_ = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    window_->setObjectName(QStringLiteral("FilletEditVuzo"));
    auto* layout = new QHBoxLayout(window_);
    view_ = new FilletEditView(window_);
    layout->addWidget(view_, 1);
    auto* controls = new QGridLayout;
    layout->addLayout(controls);

    int row = 0;
    controls->addWidget(new QLabel(QStringLiteral("Blur"), window_), row, 0);
    blurSlider_ = slider(window_, 0, 6);
    controls->addWidget(blurSlider_, row++, 1);
    auto* levelOn = new QCheckBox(QStringLiteral("Level"), window_);
    controls->addWidget(tagged(levelOn, kFilletLevelOn), row, 0);
    auto* level = new QLineEdit(window_);
    controls->addWidget(tagged(level, kFilletLevelText), row++, 1);
    controls->addWidget(new QLabel(QStringLiteral("Search"), window_), row, 0);
    auto* find = new QComboBox(window_);
    // Entry texts equal their indexes, 0 to 10, so the index of the pop-up can be stored directly
    // as the search margin.
    for (int i = 0; i <= 10; ++i) find->addItem(QString::number(i));
    controls->addWidget(tagged(find, kFilletFindPopUp), row++, 1);
    static const char* const kGridRows[3] = {"Plain", "Grid", "Grid, second pass"};
    static const char* const kPeakRows[3] = {"Peak 3", "Peak 2", "Peak 1"};
    static const char* const kWeightRows[3] = {"Weight 3", "Weight 2", "Weight 1"};
    controls->addWidget(matrix(window_, kFilletGridMatrix, kGridRows), row++, 0, 1, 2);
    controls->addWidget(matrix(window_, kFilletPeakMatrix, kPeakRows), row, 0);
    controls->addWidget(matrix(window_, kFilletWeightMatrix, kWeightRows), row++, 1);
    controls->addWidget(tagged(new QCheckBox(QStringLiteral("Fillet check off"), window_), kFilletDropCheck),
                        row++, 0, 1, 2);
    controls->addWidget(
        tagged(new QCheckBox(QStringLiteral("Red rejection off"), window_), kFilletRejectRedOff), row++, 0, 1,
        2);
    controls->addWidget(ui::taggedButton(window_, kFilletSystem, "System..."), row, 0);
    controls->addWidget(ui::taggedButton(window_, kFilletSystemOption, "..."), row++, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ui::taggedButton(window_, kFilletCancel, "Cancel"));
    buttons->addWidget(ui::taggedButton(window_, kFilletOK, "OK"));
    controls->addLayout(buttons, row, 0, 1, 2);

    // Each button reports the tag it has now, captured by value. A radio button reports the tag of
    // its matrix, and HandleItemHit() then asks the matrix which row is selected.
    for (auto* b : window_->findChildren<QAbstractButton*>()) {
        QWidget* owner = b->parentWidget();
        const SInt32 tag = ui::tagOf(owner) && ui::classNameOf(owner) == QLatin1String("NSMatrix")
                               ? ui::tagOf(owner)
                               : ui::tagOf(b);
        QObject::connect(b, &QAbstractButton::clicked, this, [this, tag] { HandleItemHit(tag); });
    }
    // These signals, like clicked above, come from the user's input and not from values set by
    // code, so setUp() can fill the items without writing to the object through HandleItemHit().
    QObject::connect(level, &QLineEdit::textEdited, this, [this] { HandleItemHit(kFilletLevelText); });
    QObject::connect(find, &QComboBox::activated, this, [this] { HandleItemHit(kFilletFindPopUp); });
    blurSlider_->setTarget(this);
    blurSlider_->setTheAction([this](ui::TinySlider*) { TrackAction(); });
}

void FilletEditVuzo::buildSheet() {
    sheet_ = new QWidget(window_, Qt::Sheet | Qt::Dialog);
    sheet_->setObjectName(QStringLiteral("FilletEditVuzoSheet"));
    auto* grid = new QGridLayout(sheet_);
    int row = 0;
    auto check = [this](SInt32 tag, const char* title) {
        return tagged(new QCheckBox(QString::fromLatin1(title), sheet_), tag);
    };
    auto label = [this](SInt32 tag, const char* title) {
        return tagged(new QLabel(QString::fromLatin1(title), sheet_), tag);
    };
    grid->addWidget(check(kFilletSheetRed, "Reject red"), row, 0);
    grid->addWidget(check(kFilletSheetGreen, "Reject green"), row, 1);
    grid->addWidget(check(kFilletSheetBlue, "Reject blue"), row++, 2);
    grid->addWidget(label(kFilletSheetRedLevelLabel, "Red level"), row, 0);
    // The knob is minus the stored level, so the range -6 to 2 stands for levels 6 down to -2.
    redSlider_ = slider(sheet_, -6, 2);
    grid->addWidget(redSlider_, row, 1);
    auto* steps = new QHBoxLayout;
    steps->addWidget(ui::taggedButton(sheet_, kFilletSheetRedUp, "+"));
    steps->addWidget(ui::taggedButton(sheet_, kFilletSheetRedDown, "-"));
    grid->addLayout(steps, row++, 2);
    grid->addWidget(check(kFilletSheetDisplay, "Show the spectrum difference"), row++, 0, 1, 3);
    grid->addWidget(check(kFilletSheetPeak1, "Just peak"), row, 0);
    grid->addWidget(check(kFilletSheetPeak2, "Judge peak"), row++, 1);
    grid->addWidget(label(kFilletSheetAutoLabel, "Auto red"), row, 0);
    grid->addWidget(check(kFilletSheetAdd, "Add red"), row, 1);
    grid->addWidget(check(kFilletSheetSub, "Sub red"), row++, 2);
    grid->addWidget(label(kFilletSheetMaxLabel, "Automatic maximum red level"), row, 0);
    // This slider gets no action: a drag reaches the prefs only when the sheet's OK reads the
    // knob.
    redAtSlider_ = slider(sheet_, 0, 12);
    grid->addWidget(redAtSlider_, row, 1);
    auto* range = new QHBoxLayout;
    range->addWidget(ui::taggedButton(sheet_, kFilletSheetRangeDown, "-"));
    range->addWidget(ui::taggedButton(sheet_, kFilletSheetRangeUp, "+"));
    grid->addLayout(range, row++, 2);
    // The column is the tag's distance from the first weight tag, so the three tags must be
    // consecutive to fill columns 0 to 2.
    for (SInt32 tag : {kFilletSheetWeight1, kFilletSheetWeight2, kFilletSheetWeight3}) {
        auto* text = new QLineEdit(sheet_);
        grid->addWidget(tagged(text, tag), row, tag - kFilletSheetWeight1);
        QObject::connect(text, &QLineEdit::textEdited, this, [this, tag] { myAction2(tag); });
    }
    ++row;
    grid->addWidget(ui::taggedButton(sheet_, kFilletSheetOK, "OK"), row, 2);
    for (auto* b : sheet_->findChildren<QAbstractButton*>()) {
        const SInt32 tag = ui::tagOf(b);
        QObject::connect(b, &QAbstractButton::clicked, this, [this, tag] { myAction2(tag); });
    }
    redSlider_->setTarget(this);
    redSlider_->setTheAction([this](ui::TinySlider*) { redSliderAction(); });
}

// An object that is not editable is treated as none, and the panel still opens, with its object
// items disabled. In dialog mode the call blocks in a nested event loop until OK or Cancel. The
// result says only that the panel opened, not which button ended it.
bool FilletEditVuzo::open_FilletEditVuzo(OBJ** obj, bool dialog) {
    selobj_ = obj;
    if (selobj_ && !filletEditable(selobj_)) selobj_ = nullptr;
    if (!setUp()) return false;
    window_->show();
    window_->raise();
    if (QWidget* focus = window_->focusWidget()) focus->clearFocus();
    dialogMode_ = dialog;
    if (dialog) {
        QEventLoop loop;
        dialogLoop_ = &loop;
        loop.exec();
        // The loop lives on this stack frame, so the pointer must be cleared before the return, or
        // a later endDialog() would reach a dead loop.
        dialogLoop_ = nullptr;
    }
    return true;
}

// Can be called when already closed. The timer is removed so that no polling goes on while hidden;
// the next setUp() makes a new one. Dropping the backup restores nothing: Cancel has to restore
// before it calls this.
void FilletEditVuzo::close() {
    if (window_->isVisible()) window_->hide();
    if (timer_) {
        timer_->stop();
        delete timer_;
        timer_ = nullptr;
    }
    copyobj_.reset();
}

bool FilletEditVuzo::isOpen() const {
    return window_ && window_->isVisible();
}

// Does nothing unless the panel was opened as a dialog. The loop is only told to end, so the
// caller's remaining steps still run before open_FilletEditVuzo() continues.
void FilletEditVuzo::endDialog(int code) {
    if (dialogLoop_) dialogLoop_->exit(code);
}

void FilletEditVuzo::takeBackup() {
    copyobj_.reset();
    if (selobj_) copyobj_ = std::make_unique<ObjectBackup>(selobj_);
}

// ---- Set-up -------------------------------------------------------------------------------------

void FilletEditVuzo::enableObjectItems(bool on) {
    // Works on the whole run of tag numbers from the level text to the System button, so a tag
    // added between them in the header is switched along with the others.
    for (SInt32 tag = kFilletLevelText; tag <= kFilletSystem; ++tag) setEnableItem(window_, tag, on);
}

// Brings every item in line with selobj_. It runs at opening and again from timerLoop() when the
// selection, the picture or the search margins change, so it first resets the sliders to a neutral
// state and then fills in the object's values.
bool FilletEditVuzo::setUp() {
    blurSlider_->setMin(0);
    blurSlider_->setMax(6);
    blurSlider_->setActive(true);
    blurSlider_->setKnobValue(0);
    knobValue_ = 0;
    redSlider_->setMin(-6);
    redSlider_->setMax(2);
    redSlider_->setKnobValue(0);
    redAtSlider_->setMin(0);
    redAtSlider_->setMax(12);
    redAtSlider_->setKnobValue(0);
    hiliteCheckBox(window_, kFilletDropCheck, 0);

    if (selobj_) {
        // The backup must come before DrawPreview(), which writes the blur setting into the
        // object; taken later, it would already hold that change.
        takeBackup();
        enableObjectItems(true);
        blurSlider_->setKnobValue(blurLevelOf(selobj_));
        // TrackAction() compares against this value, so it must match the knob just set or the
        // first touch would redraw needlessly.
        knobValue_ = SInt32(std::lround(blurSlider_->knobValue()));
        DrawPreview();
        selectMatrixRow(window_, kFilletGridMatrix, gridRowOf(selobj_));
        // The rows run downwards from 3 to 1, as in kPeakRows and kWeightRows: choice 3 is row 0,
        // choice 1 is row 2.
        selectMatrixRow(window_, kFilletPeakMatrix, 3 - peakChoiceOf(selobj_));
        selectMatrixRow(window_, kFilletWeightMatrix, 3 - weightChoiceOf(selobj_));
        // The single search margin can be chosen only while searchMargins is zero. The margin is
        // read as an unsigned byte, so the index is never negative.
        setEnableItem(window_, kFilletFindPopUp, (**selobj_).searchMargins == 0);
        setPopUpButtonIndex(window_, kFilletFindPopUp, UInt8((**selobj_).searchMargin));
        // The sign serves as the on switch and the size as the number shown. A level of 12 shows
        // 12 with the box ticked; -12 shows 12 too, but with the box clear and the field disabled.
        const SInt16 level = (**selobj_).kindWord44;
        hiliteCheckBox(window_, kFilletLevelOn, level > 0 ? 1 : 0);
        setEnableItem(window_, kFilletLevelText, level > 0);
        setItemNum(window_, kFilletLevelText, std::abs(level));
    } else {
        copyobj_.reset();
        enableObjectItems(false);
        blurSlider_->setActive(false);
        view_->setImage({});
    }
    // Has to follow enableObjectItems(), whose tag range ends with the System button and would
    // switch it on. An Option click on the "..." button is what enables it, until the next set-up.
    setEnableItem(window_, kFilletSystem, false);
    setEnableItem(window_, kFilletSystemOption, true);
    blurSlider_->update();
    redSlider_->update();
    redAtSlider_->update();
    adjustRejectRedOffButton();
    // Set-up also runs from this timer's own timeout, so a running timer is kept and not replaced.
    if (!timer_) {
        timer_ = new QTimer(this);
        timer_->setInterval(kIdleMillis);
        QObject::connect(timer_, &QTimer::timeout, this, [this] { timerLoop(); });
        timer_->start();
    }
    return true;
}

// Whether the box is shown, enabled and ticked is worked out in one place from the object, the
// reject colour switches and isFWVideo; this only carries the answer to the window.
void FilletEditVuzo::adjustRejectRedOffButton() {
    const RejectRedOffBox box = rejectRedOffBox(selobj_, prefLong(kPrefRejectColorSwitches), isFWVideo != 0);
    setHideItem(window_, kFilletRejectRedOff, !box.shown);
    setEnableItem(window_, kFilletRejectRedOff, box.enabled);
    hiliteCheckBox(window_, kFilletRejectRedOff, box.state);
}

// Polls the global selection, so that the panel follows it without being told. It pauses while the
// sheet is open, so the object cannot change under it.
void FilletEditVuzo::timerLoop() {
    if (!isOpen() || sheetOpen()) return;
    if (gSelObj == selobj_) {
        if (!selobj_) return;
        if (gSelPicNum != selpicnum_) {
            // Remembered before the set-up; otherwise the same difference would be found again at
            // the next tick.
            selpicnum_ = gSelPicNum;
            setUp();
        } else if (SInt16((**selobj_).searchMargins) != findVH_) {
            findVH_ = SInt16((**selobj_).searchMargins);
            setUp();
        }
        return;
    }
    // A newly selected object that is not editable leaves the panel empty. Edits made to the
    // previous object stay in it, since set-up replaces the backup without restoring it.
    selobj_ = filletEditable(gSelObj) ? gSelObj : nullptr;
    setUp();
}

// A drag calls this many times, but the preview is redrawn only when the rounded knob changes:
// moving from 2.0 to 2.4 still rounds to 2 and draws nothing.
void FilletEditVuzo::TrackAction() {
    const SInt32 knob = SInt32(std::lround(blurSlider_->knobValue()));
    if (knob == knobValue_) return;
    knobValue_ = knob;
    DrawPreview();
}

// ---- Preview ------------------------------------------------------------------------------------

void FilletEditVuzo::DrawPreview() {
    // More than drawing: it also stores the blur in the object, 16 units for each slider step, so
    // step 3 stores 48. It must therefore run after takeBackup(). Any early return leaves the last
    // image in the view.
    OBJ** o = selobj_;
    if (!o || !*o) return;
    findVH_ = SInt16((**o).searchMargins);
    const SInt16 count = (**o).picNum;
    if (count <= 0) return;
    // The selected picture number may belong to no picture of this object; picture 0 is used then.
    const short n = (gSelPicNum >= 0 && gSelPicNum < count) ? gSelPicNum : 0;
    PicHandle picture = get_copyobjPic(o, n);
    if (!picture || !*picture) return;

    // Moved to the origin so that right and bottom can be read as width and height below.
    Rect frame = (**picture).picFrame;
    OffsetRect(&frame, SInt16(-frame.left), SInt16(-frame.top));
    // At least 1, so that a very small view cannot give an empty or negative area to fit into.
    const float viewWidth = float(std::max(1, view_->width() - kPreviewMargin));
    const float viewHeight = float(std::max(1, view_->height() - kPreviewMargin));
    const NSRect bounds{{0, 0}, {viewWidth, viewHeight}};
    const NSRect fitted =
        NSProportionalRect(bounds, NSRect{{0, 0}, {float(frame.right), float(frame.bottom)}}, true);
    // A Rect lists top, left, bottom, right, so the height comes before the width. The same order
    // holds for the two strips further down.
    const Rect r{0, 0, SInt16(std::max(1, int(fitted.size.height))),
                 SInt16(std::max(1, int(fitted.size.width)))};

    GWorldPtr first = nullptr;
    if (NewGWorld(&first, 32, &r, nullptr, nullptr, 0) != noErr || !first) return;
    Rect drawn = r;
    {
        // EraseRect() and the picture go to the current port, so both have to stay inside this
        // block while the first world is current.
        qd::SavedGWorld saved(first);
        EraseRect(&r);
        // The roll angle counts only when the object's flag is set. The returned rectangle
        // replaces r for the grading and for the size of the second world.
        drawn = DrawPictureInAngle(picture, r, (**o).rect2, (**o).rollRectFlag ? (**o).rollAngle : SInt16(0));
    }
    (**o).filterParam68 = SInt16(SInt32(blurSlider_->knobValue()) * 16);
    color::doGrade(GetGWorldPixMap(first), &drawn, o);

    Rect grown = drawn;
    grown.bottom = SInt16(grown.bottom + kSpectrumStrip);
    grown.right = SInt16(grown.right + kSpectrumStrip);
    GWorldPtr second = nullptr;
    if (NewGWorld(&second, 32, &grown, nullptr, nullptr, 0) == noErr && second) {
        PixMapHandle pm = GetGWorldPixMap(second);
        // Clears whole rows, padding included, so that any part not drawn later is black and not
        // leftover memory.
        std::fill_n(reinterpret_cast<UInt8*>(GetPixBaseAddr(pm)),
                    std::size_t(GetPixRowBytes(pm)) * std::size_t(grown.bottom - grown.top), UInt8(0));
        const BitMap* from = reinterpret_cast<const BitMap*>(*GetGWorldPixMap(first));
        const BitMap* to = reinterpret_cast<const BitMap*>(*pm);
        // Gives the spectrum call the graded picture to work on. The same copy after it puts the
        // plain picture back over r, so that anything the call left there is covered and the
        // strips beside and below remain.
        CopyBits(from, to, &r, &r, srcCopy, nullptr);
        const Rect right{r.top, r.right, r.bottom, SInt16(r.right + kSpectrumStrip)};
        const Rect below{r.bottom, r.left, SInt16(r.bottom + kSpectrumStrip), r.right};
        FilletSpectrumForEdit(o, second, r, right, below);
        CopyBits(from, to, &r, &r, srcCopy, nullptr);
        // The pixels are copied into the image, so the world can be disposed of straight away.
        view_->setImage(imageOfWorld(second, grown));
        DisposeGWorld(second);
    }
    DisposeGWorld(first);
}

// ---- Items --------------------------------------------------------------------------------------

Boolean FilletEditVuzo::HandleItemHit(SInt32 tag) {
    // OK and Cancel come first because they must work without an object. The other items write to
    // the object as soon as they are used, which is why Cancel needs the backup; without an object
    // they return false.
    OBJ** o = selobj_;
    switch (tag) {
    case kFilletOK:
        ++upeddata;
        if (o) {
            // The level is taken from the items once more, and the "Fillet check off" box is read
            // only here: it has no case of its own below.
            applyFilletOK(o, getHiliteCheckBox(window_, kFilletLevelOn) != 0,
                          getItemNum(window_, kFilletLevelText),
                          getHiliteCheckBox(window_, kFilletDropCheck) != 0);
            if ((**o).stampNo != 0) boardview::drawGoldStampIcon();
        }
        copyobj_.reset();
        endDialog(1);
        close();
        return true;
    case kFilletCancel:
        // Must come before close(), which drops the backup. Without an object there is nothing to
        // restore and the panel just closes.
        if (copyobj_) copyobj_->restore();
        endDialog(2);
        close();
        return true;
    default:
        break;
    }
    if (!o) return false;
    switch (tag) {
    case kFilletLevelText: {
        const SInt32 typed = getItemNum(window_, kFilletLevelText);
        const SInt16 level = filletLevelFromText(typed);
        (**o).kindWord44 = level;
        // The field is rewritten only when the number was changed, so that ordinary typing is not
        // disturbed.
        if (level != typed) setItemNum(window_, kFilletLevelText, level);
        break;
    }
    case kFilletLevelOn: {
        const bool on = getHiliteCheckBox(window_, kFilletLevelOn) != 0;
        setEnableItem(window_, kFilletLevelText, on);
        (**o).kindWord44 = filletLevelOnSwitch((**o).kindWord44, on, config::get<SInt16>(0));
        // Turning the level on may yield a different number, so the field is refreshed; turning it
        // off leaves the old number in the disabled field.
        if (on) setItemNum(window_, kFilletLevelText, (**o).kindWord44);
        break;
    }
    case kFilletFindPopUp:
        (**o).searchMargin = SInt8(getPopUpButtonIndex(window_, kFilletFindPopUp));
        break;
    case kFilletGridMatrix:
        setGridRow(o, selectedMatrixRow(window_, kFilletGridMatrix));
        DrawPreview();
        break;
    case kFilletPeakMatrix:
        setPeakChoiceRow(o, selectedMatrixRow(window_, kFilletPeakMatrix));
        DrawPreview();
        break;
    case kFilletWeightMatrix:
        setWeightChoiceRow(o, selectedMatrixRow(window_, kFilletWeightMatrix));
        break;
    case kFilletSystem:
        openSheetWindow();
        break;
    // The click flips the flag and does not read the box, whose state adjustRejectRedOffButton()
    // set at the last set-up.
    case kFilletRejectRedOff:
        (**o).flags204 ^= kObjFlags204RejectRedOff;
        break;
    case kFilletSystemOption:
        // A click without the Option key does nothing. With it, this button gives way to the
        // System button, which can then reopen the sheet with a plain click until the next set-up.
        if (ui::CGKey(kFilletOptionKey)) {
            setEnableItem(window_, kFilletSystemOption, false);
            setEnableItem(window_, kFilletSystem, true);
            openSheetWindow();
        }
        break;
    default:
        break;
    }
    return true;
}

// ---- The sheet ----------------------------------------------------------------------------------

void FilletEditVuzo::openSheetWindow() {
    // sheetLoop_ is set while the sheet runs, so a second request is ignored instead of nesting
    // another loop.
    if (sheetLoop_) return;
    gFilletSysEditOpened = true;
    setUp2();
    // setUp2() leaves this slider's knob alone, so it is set here: a stored level of 4 puts the
    // knob at -4.
    redSlider_->setKnobValue(-prefLong(kPrefRejectColorLevel));
    redSlider_->update();
    // Blocks until the sheet's loop is ended, which its OK does through sheetLoop_; the flag above
    // therefore stays true for as long as the sheet is up.
    ui::runModalWindow(*sheet_, sheetLoop_, kIdleMillis);
    sheet_->hide();
    window_->raise();
    gFilletSysEditOpened = false;
}

// Fills the sheet from the prefs, at opening and after the actions that ask for it. The two peak
// boxes are hidden, yet they are still filled and their bits kept.
void FilletEditVuzo::setUp2() {
    setHideItem(sheet_, kFilletSheetPeak1, true);
    setHideItem(sheet_, kFilletSheetPeak2, true);
    if (QWidget* focus = sheet_->focusWidget()) focus->clearFocus();
    // Either flag is enough, and both end up set. Nothing here puts the red wording back, so the
    // blue titles stay once they are shown.
    if (gSideLedIsBlue || sideLedIsBlue_) {
        gSideLedIsBlue = gSideLedIsBlue | sideLedIsBlue_;
        setItemNSStr(sheet_, kFilletSheetAutoLabel, tableText("Auto blue"));
        setTitle(sheet_, kFilletSheetAdd, tableText("Add blue"));
        setTitle(sheet_, kFilletSheetSub, tableText("Sub blue"));
        setItemNSStr(sheet_, kFilletSheetMaxLabel, tableText("Automatic maximum blue level"));
        sideLedIsBlue_ = gSideLedIsBlue;
    }
    redAtSlider_->setKnobValue(prefLong(kPrefFilletRedRange));
    redAtSlider_->update();
    setItemNum(sheet_, kFilletSheetWeight1, prefLong(kPrefFilletWeight1));
    setItemNum(sheet_, kFilletSheetWeight2, prefLong(kPrefFilletWeight2));
    setItemNum(sheet_, kFilletSheetWeight3, prefLong(kPrefFilletWeight3));
    // Each box shows one bit: options of 17 (binary 10001) tick the display and add boxes, and
    // switches of 5 (binary 101) tick red and blue. The numbers must agree with those myAction2()
    // writes.
    const SInt32 options = prefLong(kPrefFilletSpectrumOptions);
    const SInt32 switches = prefLong(kPrefRejectColorSwitches);
    hiliteCheckBox(sheet_, kFilletSheetDisplay, options & 1);
    hiliteCheckBox(sheet_, kFilletSheetPeak1, (options >> 1) & 1);
    hiliteCheckBox(sheet_, kFilletSheetPeak2, (options >> 2) & 1);
    hiliteCheckBox(sheet_, kFilletSheetAdd, (options >> 4) & 1);
    hiliteCheckBox(sheet_, kFilletSheetSub, (options >> 5) & 1);
    hiliteCheckBox(sheet_, kFilletSheetRed, switches & 1);
    hiliteCheckBox(sheet_, kFilletSheetGreen, (switches >> 1) & 1);
    hiliteCheckBox(sheet_, kFilletSheetBlue, (switches >> 2) & 1);
    // The red level has a use only while red is rejected, so its label, buttons and slider follow
    // bit 0.
    const bool red = (switches & 1) != 0;
    for (SInt32 tag : {kFilletSheetRedLevelLabel, kFilletSheetRedUp, kFilletSheetRedDown})
        setEnableItem(sheet_, tag, red);
    redSlider_->setActive(red);
}

// Stores the level during the drag, without waiting for OK.
void FilletEditVuzo::redSliderAction() {
    setPrefLong(kPrefRejectColorLevel, -SInt32(std::lround(redSlider_->knobValue())));
    doSGIdle();
}

void FilletEditVuzo::myAction2(SInt32 tag) {
    // Read for any tag, but used only in the check box cases.
    const bool on = getHiliteCheckBox(sheet_, tag) != 0;
    bool again = false;
    switch (tag) {
    case kFilletSheetOK:
        // The sheet has no Cancel: most items have stored their values already, and OK adds what
        // is still only in the sliders and fields.
        setPrefLong(kPrefRejectColorLevel, -SInt32(std::lround(redSlider_->knobValue())));
        setPrefLong(kPrefFilletRedRange, SInt32(std::lround(redAtSlider_->knobValue())));
        setPrefLong(kPrefFilletWeight1, getItemNum(sheet_, kFilletSheetWeight1));
        setPrefLong(kPrefFilletWeight2, getItemNum(sheet_, kFilletSheetWeight2));
        setPrefLong(kPrefFilletWeight3, getItemNum(sheet_, kFilletSheetWeight3));
        if (sheetLoop_) sheetLoop_->exit(1);
        break;
    case kFilletSheetRed:
    case kFilletSheetGreen:
    case kFilletSheetBlue:
        // The bit is the tag's distance from the red tag, so red, green and blue must have
        // consecutive tags to reach bits 0, 1 and 2.
        setPrefLong(kPrefRejectColorSwitches,
                    withBit(prefLong(kPrefRejectColorSwitches), tag - kFilletSheetRed, on));
        again = true;
        break;
    case kFilletSheetPeak1:
    case kFilletSheetPeak2:
    case kFilletSheetDisplay:
    case kFilletSheetAdd:
    case kFilletSheetSub: {
        // These tags are not mapped by subtraction, because the bits are not in tag order and bit
        // 3 is left out.
        const int bit = tag == kFilletSheetPeak1     ? 1
                        : tag == kFilletSheetPeak2   ? 2
                        : tag == kFilletSheetDisplay ? 0
                        : tag == kFilletSheetAdd     ? 4
                                                     : 5;
        setPrefLong(kPrefFilletSpectrumOptions, withBit(prefLong(kPrefFilletSpectrumOptions), bit, on));
        break;
    }
    case kFilletSheetWeight1:
    case kFilletSheetWeight2:
    case kFilletSheetWeight3: {
        const SInt32 typed = getItemNum(sheet_, tag);
        const SInt32 v = clampFilletWeight(typed);
        // Only a number that was out of range is written back, so a valid entry is left as typed.
        if (v != typed) setItemNum(sheet_, tag, v);
        setPrefLong(tag == kFilletSheetWeight1   ? kPrefFilletWeight1
                    : tag == kFilletSheetWeight2 ? kPrefFilletWeight2
                                                 : kPrefFilletWeight3,
                    v);
        break;
    }
    case kFilletSheetRedUp:
    case kFilletSheetRedDown: {
        // Steps the stored level, not the knob. As the knob is its negative, "+" moves it to the
        // left: from 3 to 4 takes the knob from -3 to -4.
        const SInt32 level =
            stepRejectLevel(prefLong(kPrefRejectColorLevel), tag == kFilletSheetRedUp ? +1 : -1);
        setPrefLong(kPrefRejectColorLevel, level);
        // The slider follows, so that the sheet's OK keeps the stepped level.
        redSlider_->setKnobValue(-level);
        redSlider_->update();
        again = true;
        break;
    }
    case kFilletSheetRangeDown:
    case kFilletSheetRangeUp:
        setPrefLong(kPrefFilletRedRange,
                    stepRedRange(prefLong(kPrefFilletRedRange), tag == kFilletSheetRangeUp ? +1 : -1));
        // setUp2() moves the range slider to the new stored value, which OK would otherwise
        // overwrite with the old knob position.
        again = true;
        break;
    default:
        break;
    }
    // Runs after the prefs are written, since setUp2() reads them back into the sheet.
    if (again) setUp2();
    doSGIdle();
}

// ---- Entries ------------------------------------------------------------------------------------

bool Open_FilletEditVuzo(OBJ** obj, int options) {
    // Bit 0 of the options asks for dialog mode; other bits are ignored. False means that no panel
    // could be made.
    FilletEditVuzo* panel = FilletEditVuzo::shared();
    return panel && panel->open_FilletEditVuzo(obj, (options & 1) != 0);
}

bool OpenFilletEdit(unsigned long options) {
    // Opens without an object; the timer's first tick, about 100 ms later, takes over gSelObj if
    // it is editable.
    return Open_FilletEditVuzo(nullptr, int(options & 1));
}

void CloseFilletEdit() {
    // Uses existing() and not shared(), as isFilletEdit() does, so that closing or asking never
    // builds a panel just for that.
    if (FilletEditVuzo* panel = FilletEditVuzo::existing()) panel->close();
}

bool isFilletEdit() {
    FilletEditVuzo* panel = FilletEditVuzo::existing();
    return panel && panel->isOpen();
}

bool isFilletSysEditOpened() {
    return gFilletSysEditOpened;
}

} // namespace q7n::params
