// The editing view's window side. Every drawing goes through the overlay world and the drawing
// layer's painter, so that what the view shows of a shape and what is burnt into the node's
// difference worlds come from one routine; the widget only scales the shown image and the
// overlay into its image area.
#include "checks/learndiff/panels/learndiff_edit_view.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStandardItemModel>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "checks/learndiff/learndiff_labelling.h"
#include "imaging/formats/bitmap_worlds.h"
#include "platform/cocoa/cocoa_drawing.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/qt_images.h"

namespace q7n::learndiff {

namespace {

// The pen size menu lists 1 to this number, and Impl::pen() derives the size from the item's
// position.
constexpr int kPenSizes = 10;
constexpr float kViewMaskAlpha = 0.8F; // the node's stored mask stays see-through in the view

long widthOf(GWorldPtr w) {
    Rect r{};
    GetPortBounds(w, &r);
    return r.right - r.left;
}
long heightOf(GWorldPtr w) {
    Rect r{};
    GetPortBounds(w, &r);
    return r.bottom - r.top;
}

// A missing image counts as 0 wide, which callers use as "nothing to draw".
long imageWidth(const NSImagePtr& i) {
    return i ? long(i->size().width) : 0;
}
long imageHeight(const NSImagePtr& i) {
    return i ? long(i->size().height) : 0;
}

// The R, G, B of one pixel of a 32-bit world (A, R, G, B bytes) at image coordinates.
bool worldPixel(GWorldPtr world, ImagePos p, int rgb[3]) {
    // Positions outside the world are refused before any address is computed from them.
    if (world == nullptr || p.x < 0 || p.y < 0 || p.x >= widthOf(world) || p.y >= heightOf(world)) return false;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (pm == nullptr || GetPixBaseAddr(pm) == nullptr || (*pm)->pixelSize != 32) return false;
    // Rows are found by the world's row bytes, which may exceed width × 4. With 64 bytes a row,
    // pixel (3, 2) starts at 2 × 64 + 3 × 4 = 140.
    const auto* px = reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm)) + long(p.y) * GetPixRowBytes(pm) +
                     long(p.x) * 4;
    rgb[0] = px[1];
    rgb[1] = px[2];
    rgb[2] = px[3];
    return true;
}

// Reads a pixel from the image's first representation, which must be a bitmap. rgbaAt delivers R
// first, so the indices are one lower than in worldPixel, where alpha leads.
bool imagePixel(const NSImagePtr& image, ImagePos p, int rgb[3]) {
    if (!image || image->representations().empty()) return false;
    auto rep = std::dynamic_pointer_cast<NSBitmapImageRep>(image->representations().front());
    if (!rep || p.x < 0 || p.y < 0 || p.x >= rep->pixelsWide() || p.y >= rep->pixelsHigh()) return false;
    std::uint8_t out[4];
    rep->rgbaAt(p.x, p.y, out);
    rgb[0] = out[0];
    rgb[1] = out[1];
    rgb[2] = out[2];
    return true;
}

// The low-high image of a 32-bit world, of size width × height (pixels beyond the world stay 0).
NSImagePtr lowHighImage(GWorldPtr world, long width, long height, unsigned total) {
    if (world == nullptr || width <= 0 || height <= 0) return nullptr;
    PixMapHandle pm = GetGWorldPixMap(world);
    if (pm == nullptr || GetPixBaseAddr(pm) == nullptr || (*pm)->pixelSize != 32) return nullptr;
    auto rep = NSBitmapImageRep::make(width, height, 4, NSBitmapFormatAlphaNonpremultiplied, width * 4);
    if (!rep) return nullptr;
    const long w = std::min(width, widthOf(world));
    const long h = std::min(height, heightOf(world));
    // Equal widths let the whole picture be converted in one pass, because the converted rows then
    // lie exactly as the bitmap's do. For a world 80 wide and an image 100 wide, rows of 320 bytes
    // would run together in a bitmap of 400 a row, so each row is converted alone and copied to
    // its place.
    if (w == width) {
        makeLowHighRGBA(reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm)), GetPixRowBytes(pm), w, h, total,
                        rep->bitmapData());
    } else {
        std::vector<std::uint8_t> row(std::size_t(w) * 4);
        for (long y = 0; y < h; ++y) {
            makeLowHighRGBA(reinterpret_cast<const std::uint8_t*>(GetPixBaseAddr(pm)) + y * GetPixRowBytes(pm), 0, w,
                            1, total, row.data());
            std::memcpy(rep->row(y), row.data(), row.size());
        }
    }
    auto image = std::make_shared<NSImage>(NSMakeSize(float(width), float(height)));
    image->addRepresentation(rep);
    return image;
}

// Hands the widget back so that tagging can be nested in the addWidget calls; control() finds the
// widget by this tag.
QWidget* tagged(QWidget* w, int tag) {
    w->setProperty("tag", tag);
    return w;
}

} // namespace

// Holds the controls, the source images and the borrowed pointers. The controls belong to their Qt
// parents; nothing here deletes them.
struct RectsSetupView::Impl {
    // The controls.
    QCheckBox* ClearChkBtn = nullptr;
    QCheckBox* ShowRectChkBtn = nullptr;
    QPushButton* LineBtn = nullptr;
    QPushButton* PenBtn = nullptr;
    QPushButton* RectBtn = nullptr;
    QPushButton* RoundBtn = nullptr;
    QComboBox* menuPenSize = nullptr;
    QComboBox* menuSelectImage = nullptr;
    QLabel* strLabelInfo = nullptr;
    QSlider* sliderPenAlpha = nullptr;
    QLabel* strSliderValue = nullptr;
    QPushButton* UndoBtn = nullptr;
    QButtonGroup* writeMode = nullptr;
    // A label owned elsewhere and set through setStrMouseInfo. It may be null, so each use tests
    // it first.
    QLabel* strMouseInfo = nullptr;

    NSImagePtr learnImage, diffImage, diff2Image, tarImage, OrgTarImage;
    // The node and the mask list below are borrowed: freeAllocatedObjects neither deletes nor
    // clears them.
    ULearnDiff* learnDiff = nullptr;
    ULearnDiffMaskData* srcMaskData = nullptr;
    // Modifier keys as last read by flagsChanged or a drag step; the overlay functions use this
    // copy and don't query the keyboard.
    ViewKeys keys;
    // The room is fixed at kMaxLabelInfo; only the first labelInfoNum_ entries count.
    std::vector<LabelInfoRec> labelInfo = std::vector<LabelInfoRec>(kMaxLabelInfo);

    // Maps a display choice to its image. The result is a reference, so the empty image must be
    // static. kShowOverlay has no case and gives that empty image, for which paintEvent draws
    // nothing.
    const NSImagePtr& shown(const RectsSetupView& v, SInt16 which) const {
        static const NSImagePtr none;
        switch (which) {
        case kShowLearned: return learnImage;
        case kShowDiff: return diffImage;
        case kShowDiff2: return diff2Image;
        case kShowTarget: return tarImage;
        case kShowOrgTarget: return OrgTarImage;
        case kShowDetect: return v.detectImage_;
        case kShowTargetLowHigh: return v.tarLowHiImage_;
        case kShowDetectLowHigh: return v.detectLowHiImage_;
        default: return none;
        }
    }
    // Reads the drawing settings from the controls at the moment of the call. The first menu item
    // (index 0) gives size 1, a slider at 75 gives alpha 0.75, and the Erase button (id 1) gives
    // write mode 1.
    RectsSetupEdit::Pen pen() const {
        RectsSetupEdit::Pen p;
        p.size = float(menuPenSize->currentIndex() + 1);
        p.alpha = float(sliderPenAlpha->value()) / 100.0F;
        p.writeMode = writeMode->checkedId() != 0 ? 1 : 0;
        return p;
    }
};

// Creates the controls, places them under their tags, connects them and lastly calls myInit, which
// writes to the buttons and labels and so needs them to exist.
RectsSetupView::RectsSetupView(QWidget* parent) : QWidget(parent), d_(std::make_unique<Impl>()) {
    setProperty("tag", kViewImage);
    // Without tracking, moves would arrive only while a button is held, and the info modes read
    // the pixel under a free pointer.
    setMouseTracking(true);
    controls_ = new QWidget(this);
    controls_->hide(); // shown once the panel places it
    auto* grid = new QGridLayout(controls_);
    Impl& d = *d_;
    d.ClearChkBtn = new QCheckBox(QStringLiteral("Detection"), controls_);
    d.ShowRectChkBtn = new QCheckBox(QStringLiteral("Show Rect"), controls_);
    d.LineBtn = new QPushButton(controls_);
    d.PenBtn = new QPushButton(controls_);
    d.RectBtn = new QPushButton(controls_);
    d.RoundBtn = new QPushButton(controls_);
    const std::pair<QPushButton*, const char*> tools[] = {
        {d.LineBtn, "Line"}, {d.PenBtn, "Pen"}, {d.RectBtn, "Rect"}, {d.RoundBtn, "Round"}};
    for (const auto& [button, name] : tools) {
        button->setCheckable(true);
        const QPixmap picture(QStringLiteral(":/%1.tiff").arg(QLatin1String(name)));
        // A tool whose picture can't be loaded shows its name instead, so the button stays
        // recognisable.
        if (picture.isNull()) button->setText(QLatin1String(name));
        else button->setIcon(QIcon(picture));
    }
    d.menuPenSize = new QComboBox(controls_);
    for (int i = 1; i <= kPenSizes; ++i) d.menuPenSize->addItem(QString::number(i));
    d.menuSelectImage = new QComboBox(controls_);
    // The order matters: maskOverlay and setupSelectImageMenu address these items as 0, 1 and 2.
    d.menuSelectImage->addItems({QStringLiteral("Learned"), QStringLiteral("Difference"), QStringLiteral("Difference 2")});
    d.strLabelInfo = new QLabel(controls_);
    d.sliderPenAlpha = new QSlider(Qt::Horizontal, controls_);
    d.sliderPenAlpha->setRange(0, 100);
    d.sliderPenAlpha->setValue(100);
    d.strSliderValue = new QLabel(controls_);
    d.UndoBtn = new QPushButton(QStringLiteral("Undo"), controls_);
    auto* matrix = new QWidget(controls_);
    auto* rows = new QGridLayout(matrix);
    d.writeMode = new QButtonGroup(matrix);
    auto* drawRow = new QRadioButton(QStringLiteral("Draw"), matrix);
    auto* eraseRow = new QRadioButton(QStringLiteral("Erase"), matrix);
    rows->addWidget(drawRow, 0, 0);
    rows->addWidget(eraseRow, 1, 0);
    // The ids are the write modes themselves: pen() turns id 0 into drawing and 1 into erasing.
    d.writeMode->addButton(drawRow, 0);
    d.writeMode->addButton(eraseRow, 1);
    drawRow->setChecked(true);

    grid->addWidget(tagged(d.ClearChkBtn, kViewClearChk), 0, 0);
    grid->addWidget(tagged(d.ShowRectChkBtn, kViewShowRectChk), 0, 1);
    grid->addWidget(tagged(d.PenBtn, kViewPenBtn), 1, 0);
    grid->addWidget(tagged(d.LineBtn, kViewLineBtn), 1, 1);
    grid->addWidget(tagged(d.RectBtn, kViewRectBtn), 1, 2);
    grid->addWidget(tagged(d.RoundBtn, kViewRoundBtn), 1, 3);
    grid->addWidget(tagged(d.menuPenSize, kViewPenSize), 2, 0);
    grid->addWidget(tagged(d.menuSelectImage, kViewSelectImage), 2, 1);
    grid->addWidget(tagged(d.sliderPenAlpha, kViewPenAlpha), 3, 0, 1, 2);
    grid->addWidget(tagged(d.strSliderValue, kViewSliderValue), 3, 2);
    grid->addWidget(tagged(d.UndoBtn, kViewUndoBtn), 4, 0);
    grid->addWidget(tagged(matrix, kViewWriteMode), 4, 1);
    grid->addWidget(tagged(d.strLabelInfo, kViewLabelInfo), 5, 0, 1, 4);

    connect(d.PenBtn, &QPushButton::clicked, this, [this] { PenBtnAction(); });
    connect(d.LineBtn, &QPushButton::clicked, this, [this] { LineBtnAction(); });
    connect(d.RectBtn, &QPushButton::clicked, this, [this] { RectBtnAction(); });
    connect(d.RoundBtn, &QPushButton::clicked, this, [this] { RoundBtnAction(); });
    connect(d.UndoBtn, &QPushButton::clicked, this, [this] { UndoBtnAction(); });
    connect(d.ClearChkBtn, &QCheckBox::toggled, this, [this] { ClearChkBtnAction(); });
    connect(d.ShowRectChkBtn, &QCheckBox::toggled, this, [this] { ShowRectChkBtnAction(); });
    connect(d.menuSelectImage, &QComboBox::currentIndexChanged, this, [this] { selectImageAction(); });
    // The slider already got its 100 before this connection, so myInit writes the first text
    // itself.
    connect(d.sliderPenAlpha, &QSlider::valueChanged, this,
            [this](int v) { d_->strSliderValue->setText(QString::number(v)); });
    myInit();
}

RectsSetupView::~RectsSetupView() {
    freeAllocatedObjects();
}

// Sets the starting state: pen tool, no zoom, and no image chosen until an edit mode or an overlay
// picks one.
void RectsSetupView::myInit() {
    zoomRatio_ = 1.0F;
    selectDispImage_ = kShowOverlay;
    edit_.selectPenMode = kToolPen;
    edit_.matchingWidthEditable = 1;
    selectPenModeUpdate();
    d_->strSliderValue->setText(QString::number(d_->sliderPenAlpha->value()));
    d_->strLabelInfo->clear();
}

// The four buttons are checkable but form no exclusive group, so a click toggles just its own
// button. Setting all four from the current tool unchecks the others, and checks the active one
// again when it was clicked a second time.
void RectsSetupView::selectPenModeUpdate() {
    const Impl& d = *d_;
    d.PenBtn->setChecked(edit_.selectPenMode == kToolPen);
    d.LineBtn->setChecked(edit_.selectPenMode == kToolLine);
    d.RectBtn->setChecked(edit_.selectPenMode == kToolRect);
    d.RoundBtn->setChecked(edit_.selectPenMode == kToolRound);
}

// ---- Set-up ----------------------------------------------------------------------------------

void RectsSetupView::setImageGWorld(GWorldPtr world) {
    d_->learnImage.reset();
    // A null world removes the learned image only; the overlay world and the drawn shapes stay.
    if (world == nullptr) return;
    d_->learnImage = NSGWorld2Image(world);
    // The overlay must match the image pixel for pixel, so it is made anew for each image.
    if (editWorld_ != nullptr) DisposeGWorld(editWorld_);
    editWorld_ = nullptr;
    // Rect takes top, left, bottom, right, hence height before width.
    const Rect bounds{0, 0, short(heightOf(world)), short(widthOf(world))};
    if (NewGWorld(&editWorld_, 32, &bounds, nullptr, nullptr, 0) != noErr) editWorld_ = nullptr;
    // A new overlay has to start out transparent. When its creation failed the pointer is null and
    // clearOverlay does nothing.
    clearOverlay();
    edit_.ensureMaskData();
}

void RectsSetupView::setDiffGWorld(GWorldPtr world) {
    d_->diffImage = world != nullptr ? NSGWorld2Image(world) : nullptr;
    setupSelectImageMenu();
}

void RectsSetupView::setDiffGWorld2(GWorldPtr world) {
    d_->diff2Image = world != nullptr ? NSGWorld2Image(world) : nullptr;
    setupSelectImageMenu();
}

// Enables the two difference items according to which images exist. The current choice is left as
// it is. The cast works because a combo box uses a standard item model unless it is given another.
void RectsSetupView::setupSelectImageMenu() {
    auto* model = qobject_cast<QStandardItemModel*>(d_->menuSelectImage->model());
    if (model == nullptr) return;
    if (auto* item = model->item(1)) item->setEnabled(d_->diffImage != nullptr);
    if (auto* item = model->item(2)) item->setEnabled(d_->diff2Image != nullptr);
}

void RectsSetupView::setTarGWorld(GWorldPtr world) {
    d_->tarImage = world != nullptr ? NSGWorld2Image(world) : nullptr;
}

void RectsSetupView::setOrgTarGWorld(GWorldPtr world) {
    d_->OrgTarImage = world != nullptr ? NSGWorld2Image(world) : nullptr;
}

void RectsSetupView::setLearnDiff(ULearnDiff* node) {
    d_->learnDiff = node;
}

void RectsSetupView::setSrcMaskData(ULearnDiffMaskData* list) {
    d_->srcMaskData = list;
}

void RectsSetupView::setStrMouseInfo(QLabel* field) {
    d_->strMouseInfo = field;
}

// Mask and rectangle editing start on the learned image, other modes on the target. This is only
// the first choice: in the editing modes the overlay function picks again at the next paint.
void RectsSetupView::setEditMode(UInt16 mode) {
    edit_.editMode = mode;
    selectDispImage_ = (mode == kEditMask || mode == kEditRects) ? kShowLearned : kShowTarget;
    if (d_->strMouseInfo != nullptr) d_->strMouseInfo->clear();
    update();
}

// Only the factor is stored; the widget's new size and the image area follow from it in
// paintEvent.
void RectsSetupView::setZoomRatio(float ratio) {
    zoomRatio_ = ratio;
    update();
}

void RectsSetupView::setMatchingRect(const Rect& r) {
    edit_.setMatchingRect(r);
}
void RectsSetupView::setMatchingRect(const Rect* rects, unsigned short num) {
    edit_.setMatchingRects(rects, num);
}
void RectsSetupView::getMatchingRect(Rect* rects, unsigned short* num) const {
    edit_.getMatchingRects(rects, num);
}
void RectsSetupView::setMatchingWidth(Point width) {
    edit_.matchingWidth = width;
}
Point RectsSetupView::getMatchingWidth() const {
    return edit_.matchingWidth;
}
void RectsSetupView::setMatchingWidthEditable(UInt8 editable) {
    edit_.matchingWidthEditable = editable;
}

// Runs the detection on the target image and keeps three pictures: the detection and the low-high
// versions of target and detection. It also fills the label records that mouseInfo looks up. The
// two temporary worlds are disposed of on every path.
void RectsSetupView::makeDetectImage() {
    // The old results go first, so an early return can't leave pictures of an earlier target on
    // show.
    detectImage_.reset();
    tarLowHiImage_.reset();
    detectLowHiImage_.reset();
    ULearnDiff* node = d_->learnDiff;
    if (node == nullptr || !d_->tarImage) return;
    GWorldPtr target = NSImage2GWorld(d_->tarImage.get());
    GWorldPtr detect = nullptr;
    if (target == nullptr || !MakeDetectGWorld(node, target, &detect)) {
        // With a count of 0, mouseInfo finds no label from an earlier detection.
        labelInfoNum_ = 0;
        if (detect != nullptr) DisposeGWorld(detect);
        if (target != nullptr) DisposeGWorld(target);
        return;
    }
    // The count goes in as the room in the array and is used afterwards as the number of valid
    // records.
    labelInfoNum_ = kMaxLabelInfo;
    CalcLabelInfoAll(node, d_->labelInfo.data(), &labelInfoNum_);
    detectImage_ = NSGWorld2Image(detect);
    const long w = widthOf(detect);
    const long h = heightOf(detect);
    const unsigned total = node->GetRGBWeightTotal();
    if (GWorldPtr nodeTarget = node->GetTargetGWorld()) {
        // The node's world stays locked for as long as its pixels are read. Its low-high picture
        // takes the detection's size, so both low-high views cover the same area.
        node->LockTargetGWorld();
        tarLowHiImage_ = lowHighImage(nodeTarget, w, h, total);
        node->UnlockTargetGWorld();
    }
    detectLowHiImage_ = lowHighImage(detect, w, h, total);
    DisposeGWorld(detect);
    DisposeGWorld(target);
}

void RectsSetupView::updateDiffGWorld(GWorldPtr world) {
    burnShapes(world);
}
void RectsSetupView::updateDiffGWorld2(GWorldPtr world) {
    burnShapes(world);
}

// Draws the view's own shapes into a difference world in the mask colours. Nothing happens without
// a world, a shape list or a learned image, because the learned image gives the frame in which the
// shapes were drawn.
void RectsSetupView::burnShapes(GWorldPtr world) {
    if (world == nullptr || !edit_.maskData || !d_->learnImage) return;
    cocoa::PainterScope scope;
    cocoa::Painter* painter = Set_NSGraphicsContext_form_port(world);
    const Rect frame{0, 0, short(imageHeight(d_->learnImage)), short(imageWidth(d_->learnImage))};
    drawMaskData(edit_.maskData.get(), painter, frame, true);
    // Pending drawing has to reach the world's pixels before the caller uses them.
    if (painter != nullptr) painter->flush();
}

void RectsSetupView::updateMaskData(ULearnDiffMaskData* list) {
    if (list != nullptr && edit_.maskData) list->addOtherMaskData(edit_.maskData.get());
}

// Releases what the view holds. The overlay pointer is set to null after disposal, so the
// destructor may call this again after an earlier call without disposing of the world twice.
void RectsSetupView::freeAllocatedObjects() {
    d_->keys = {};
    d_->learnImage.reset();
    d_->diffImage.reset();
    d_->diff2Image.reset();
    d_->tarImage.reset();
    d_->OrgTarImage.reset();
    detectImage_.reset();
    tarLowHiImage_.reset();
    detectLowHiImage_.reset();
    if (editWorld_ != nullptr) DisposeGWorld(editWorld_);
    editWorld_ = nullptr;
    edit_.releaseMaskData();
    labelInfoNum_ = 0;
}

void RectsSetupView::drawMaskData(const ULearnDiffMaskData* list, cocoa::Painter* context, const Rect& frame,
                                  bool forMask) {
    if (list == nullptr || context == nullptr) return;
    // Green and blue share this value: a mask shape is white (1, 1, 1), while the view shows it
    // red (1, 0, 0). Erasing shapes are black in both.
    const float g = forMask ? 1.0F : 0.0F;
    // The list holds the newest shape first; drawing runs from the oldest.
    for (long i = list->GetNumOfNode(); i-- > 0;) {
        const ULearnDiffMaskDataNode* s = list->shape(i);
        const bool erase = s->GetWriteMode() == 1;
        const float red = erase ? 0.0F : 1.0F;
        const float gb = erase ? 0.0F : g;
        // In the view, opacity is capped so that the image stays visible beneath: a pen alpha of
        // 1.0 is shown as 0.8, one of 0.5 stays 0.5. A mask gets the full value.
        const float alpha = forMask ? s->GetPenAlpha() : std::min(s->GetPenAlpha(), kViewMaskAlpha);
        Rect r{};
        s->GetRectData(&r);
        switch (s->GetPenMode()) {
        // A freehand stroke is kept as a point list; the other shapes are described by their
        // rectangle alone.
        case kMaskPen: {
            unsigned long n = 0;
            const CGPoint* points = s->referPenData(&n);
            drawPathList(context, points, long(n), red, gb, gb, s->GetPenSize(), alpha);
            break;
        }
        case kMaskLine: drawLine(context, &frame, &r, red, gb, gb, s->GetPenSize(), alpha); break;
        case kMaskRect: drawSelectRects(context, &frame, &r, 1, nullptr, 1, red, gb, gb, alpha); break;
        case kMaskRound: {
            CGRect cg;
            RectToCGRect(&frame, &r, &cg);
            drawOval(context, cg, red, gb, gb, alpha, 1);
            break;
        }
        default: break;
        }
    }
}

// ---- Actions ---------------------------------------------------------------------------------

void RectsSetupView::selectTool(UInt16 tool) {
    edit_.selectPenMode = tool;
    selectPenModeUpdate();
}
void RectsSetupView::PenBtnAction() {
    selectTool(kToolPen);
}
void RectsSetupView::LineBtnAction() {
    selectTool(kToolLine);
}
void RectsSetupView::RectBtnAction() {
    selectTool(kToolRect);
}
void RectsSetupView::RoundBtnAction() {
    selectTool(kToolRound);
}
void RectsSetupView::UndoBtnAction() {
    // Undo applies to shapes only, so it does nothing in the rectangle and info modes.
    if (edit_.editMode != kEditMask || !edit_.maskData) return;
    edit_.maskData->deleteLast();
    update();
}
// A repaint is enough: paintEvent calls redrawOverlay, which reads the check box itself. The next
// two actions work the same way.
void RectsSetupView::ClearChkBtnAction() {
    update();
}
void RectsSetupView::ShowRectChkBtnAction() {
    update();
}
void RectsSetupView::selectImageAction() {
    update();
}

// Pressing or releasing a modifier can change both the image shown and the text under a pointer
// that hasn't moved, so both are renewed here.
void RectsSetupView::flagsChanged() {
    d_->keys = currentViewKeys();
    if (edit_.editMode < kEditMask || edit_.editMode > kEditInfo2) return;
    // update() only schedules a paint. The overlay is redrawn at once because it sets
    // selectDispImage_, from which mouseInfo below takes its image and pixel source.
    redrawOverlay();
    update();
    mouseInfo(mapFromGlobal(QCursor::pos()));
}

// ---- Overlays --------------------------------------------------------------------------------

void RectsSetupView::clearOverlay() {
    if (editWorld_ == nullptr) return;
    PixMapHandle pm = GetGWorldPixMap(editWorld_);
    if (pm == nullptr || GetPixBaseAddr(pm) == nullptr) return;
    // All bytes zero means alpha 0, so the image shows through wherever nothing is drawn. Whole
    // rows are cleared, including any padding at their ends.
    std::memset(GetPixBaseAddr(pm), 0, std::size_t(GetPixRowBytes(pm)) * std::size_t(heightOf(editWorld_)));
}

// Each of these functions first picks the image to show and then draws over it, so calling one
// also changes selectDispImage_.
void RectsSetupView::redrawOverlay() {
    switch (edit_.editMode) {
    case kEditMask: maskOverlay(); break;
    case kEditRects: rectsOverlay(); break;
    case kEditInfo:
    case kEditInfo2: infoOverlay(); break;
    default: break;
    }
}

// Picks the learned or a difference image, then draws the stored shapes and, during a drag, the
// one being drawn. Shapes are red over the learned image and white over a difference image.
void RectsSetupView::maskOverlay() {
    const Impl& d = *d_;
    const int item = d.menuSelectImage->currentIndex();
    bool onDiff = true;
    // Control is tested first, so it shows the first difference even with "Difference 2" chosen or
    // Command held. Without a second difference image, that choice falls back to the learned
    // image.
    if (item == 1 || d.keys.control) {
        selectDispImage_ = kShowDiff;
    } else if ((item == 2 || d.keys.command) && d.diff2Image) {
        selectDispImage_ = kShowDiff2;
    } else {
        selectDispImage_ = kShowLearned;
        onDiff = false;
    }
    clearOverlay();
    if (editWorld_ == nullptr) return;
    cocoa::PainterScope scope;
    cocoa::Painter* painter = Set_NSGraphicsContext_form_port(editWorld_);
    if (painter == nullptr) return;
    const Rect frame{0, 0, short(heightOf(editWorld_)), short(widthOf(editWorld_))};
    // The source list goes underneath the view's own shapes, and only over the learned image.
    if (!onDiff) drawMaskData(d.srcMaskData, painter, frame, false);
    drawMaskData(edit_.maskData.get(), painter, frame, onDiff);
    // The shape under way isn't in the list yet, so it is drawn from the drag state with the
    // controls' current pen. Its alpha isn't capped as in drawMaskData: at full alpha it is opaque
    // during the drag, while a stored shape is shown at 0.8.
    if (edit_.dragNow) {
        const RectsSetupEdit::Pen pen = d.pen();
        const float g = onDiff ? 1.0F : 0.0F;
        const float red = pen.writeMode == 1 ? 0.0F : 1.0F;
        const float gb = pen.writeMode == 1 ? 0.0F : g;
        const Rect& r = edit_.selectRect;
        // A rectangle of four zeros stands for a drag that has no extent yet.
        const bool hasRect = r.top != 0 || r.left != 0 || r.bottom != 0 || r.right != 0;
        switch (edit_.selectPenMode) {
        case kToolPen:
            drawPathList(painter, edit_.pathList.data(), long(edit_.pathList.size()), red, gb, gb, pen.size, pen.alpha);
            break;
        case kToolLine:
            // The corners are the line's two ends and stay in drag order; sorting them would tilt
            // some lines the other way.
            if (hasRect) drawLine(painter, &frame, &r, red, gb, gb, pen.size, pen.alpha);
            break;
        case kToolRect:
            if (hasRect) {
                // A drag may run up or to the left, so the corners are sorted before a rectangle
                // or an oval is drawn.
                const Rect o = orderedRect(r);
                drawSelectRects(painter, &frame, &o, 1, nullptr, 1, red, gb, gb, pen.alpha);
            }
            break;
        case kToolRound:
            if (hasRect) {
                CGRect cg;
                const Rect o = orderedRect(r);
                RectToCGRect(&frame, &o, &cg);
                drawOval(painter, cg, red, gb, gb, pen.alpha, 1);
            }
            break;
        default: break;
        }
    }
    painter->flush();
}

// Draws the first matching rectangle in green and any others in red. With 4 rectangles, one is
// green and three are red.
void RectsSetupView::rectsOverlay() {
    selectDispImage_ = kShowLearned;
    clearOverlay();
    if (editWorld_ == nullptr || edit_.matchingRectNum == 0) return;
    cocoa::PainterScope scope;
    cocoa::Painter* painter = Set_NSGraphicsContext_form_port(editWorld_);
    if (painter == nullptr) return;
    const Rect frame{0, 0, short(heightOf(editWorld_)), short(widthOf(editWorld_))};
    // While Control is held the matching width is passed along as an extension of the rectangles;
    // otherwise none is.
    const Point* extension = d_->keys.control ? &edit_.matchingWidth : nullptr;
    drawSelectRects(painter, &frame, &edit_.matchingRect[0], 1, extension, 0, 0, 1, 0, 1);
    if (edit_.matchingRectNum > 1) {
        std::array<Rect, kMaxMatchingRects> ordered{};
        // The others move down one place, so rectangle 1 lands at index 0 and the count passed on
        // is one less. This fits as long as matchingRectNum stays within kMaxMatchingRects.
        for (unsigned i = 1; i < edit_.matchingRectNum; ++i) ordered[i - 1] = orderedRect(edit_.matchingRect[i]);
        drawSelectRects(painter, &frame, ordered.data(), UInt16(edit_.matchingRectNum - 1), extension, 0, 1, 0, 0, 1);
    }
    painter->flush();
}

// Chooses between target and detection, plain or low-high, and can mark the labels with rectangles
// and arrows. The image is chosen before the early returns, so it is right even when no marks are
// drawn.
void RectsSetupView::infoOverlay() {
    const Impl& d = *d_;
    // Control inverts the check box: with "Detection" checked, holding it shows the target, and
    // unchecked it shows the detection.
    const bool detect = d.ClearChkBtn->isChecked() != d.keys.control;
    selectDispImage_ = detect ? (d.keys.option ? kShowDetectLowHigh : kShowDetect)
                              : (d.keys.option ? kShowTargetLowHigh : kShowTarget);
    clearOverlay();
    if (editWorld_ == nullptr || d.learnDiff == nullptr) return;
    // Either the check box or a held Command key is enough to show the marks.
    if (!d.ShowRectChkBtn->isChecked() && !d.keys.command) return;
    cocoa::PainterScope scope;
    cocoa::Painter* painter = Set_NSGraphicsContext_form_port(editWorld_);
    if (painter == nullptr) return;
    const Rect frame{0, 0, short(heightOf(editWorld_)), short(widthOf(editWorld_))};
    // DrawLabelRect writes into this buffer and returns how many entries it used, so it is given
    // the full room beforehand.
    std::vector<Rect> rects(static_cast<std::size_t>(kMaxLabelRects));
    Point anchor{};
    const int n = DrawLabelRect(d.learnDiff, &frame, &anchor, rects.data());
    for (int i = 0; i < n; ++i) {
        const Rect& r = rects[std::size_t(i)];
        drawSelectRects(painter, &frame, &r, 1, nullptr, 0, 1, 0, 0, 1);
        // The Rect serves as two points: from the anchor to the middle of the label's rectangle. A
        // top of 10 and a bottom of 30 give 10 + 20 / 2 = 20.
        const Rect arrow{anchor.v, anchor.h, short(r.top + (r.bottom - r.top) / 2),
                         short(r.left + (r.right - r.left) / 2)};
        drawArrowLine(painter, &frame, &arrow, 1, 0, 0, 1, 1);
    }
    painter->flush();
}

// ---- Drawing ---------------------------------------------------------------------------------

void RectsSetupView::paintEvent(QPaintEvent*) {
    // This must come first, since it decides which image the size and position below are worked
    // out for.
    redrawOverlay();
    const NSImagePtr& image = d_->shown(*this, selectDispImage_);
    const float w = float(imageWidth(image)) * zoomRatio_;
    const float h = float(imageHeight(image)) * zoomRatio_;
    const QSize visible = scroll_ != nullptr ? scroll_->viewport()->size() : size();
    // An image smaller than the visible part is centred, a larger one starts at the edge. For
    // example, 200 × 100 at zoom 2 is 400 × 200; in a viewport of 600 × 500 it starts at (100,
    // 150), and the widget takes the viewport's size.
    const float ox = float(visible.width()) > w ? (float(visible.width()) - w) / 2 : 0;
    const float oy = float(visible.height()) > h ? (float(visible.height()) - h) / 2 : 0;
    const QSize frame(std::max(visible.width(), int(w)), std::max(visible.height(), int(h)));
    // Resizing brings on another paint. The comparison ends this after one round, once the size
    // fits.
    if (scroll_ != nullptr && size() != frame) resize(frame);
    imageOrigin_ = NSMakePoint(ox, oy);
    // The image area, y upwards from the view's bottom as positions are taken.
    drawedRect_ = NSMakeRect(ox, float(height()) - oy - h, w, h);
    // The geometry above is stored even without an image, so positions never refer to the area of
    // an earlier one.
    if (!image || w <= 0 || h <= 0) return;
    QPainter p(this);
    const QRectF area(ox, oy, w, h);
    p.drawImage(area, ui::qImageOfNSImage(image));
    if (editWorld_ != nullptr) {
        // The overlay is scaled into the same area as the image, so shapes stay on their pixels at
        // any zoom.
        const NSImagePtr overlay = NSGWorld2Image(editWorld_);
        if (overlay) p.drawImage(area, ui::qImageOfNSImage(overlay));
    }
}

// ---- Mouse -----------------------------------------------------------------------------------

ImagePos RectsSetupView::imagePosition(const QPoint& widgetPos) const {
    const NSImagePtr& image = d_->shown(*this, selectDispImage_);
    // Widget y grows downwards, drawedRect_ upwards: in a view 500 high, y 50 becomes 450. The
    // area comes from the last paint, so the result follows the layout then on screen.
    const NSPoint p = NSMakePoint(float(widgetPos.x()), float(height() - widgetPos.y()));
    return viewToImage(p, drawedRect_, imageWidth(image), imageHeight(image));
}

void RectsSetupView::mousePressEvent(QMouseEvent* event) {
    // Only the mask and rectangle modes draw. The press passes no position on; the first one comes
    // with the first drag step.
    if (event->button() != Qt::LeftButton || edit_.editMode < kEditMask || edit_.editMode > kEditRects) return;
    edit_.press();
}

// One step of a drag, used for moves and for the final release alike.
void RectsSetupView::dragEvent(const QPoint& widgetPos) {
    // Scrolling doesn't disturb the position, which is relative to the widget and not to the
    // viewport.
    if (scroll_ != nullptr) scroll_->ensureVisible(widgetPos.x(), widgetPos.y(), 1, 1);
    d_->keys = currentViewKeys();
    const long w = imageWidth(d_->learnImage);
    const long h = imageHeight(d_->learnImage);
    const ImagePos raw = imagePosition(widgetPos);
    if (insideImage(raw, w, h) && d_->learnImage && d_->strMouseInfo != nullptr)
        d_->strMouseInfo->setText(QString::fromStdString(positionText(raw)));
    // The step may return a text of its own, which then replaces the plain position set just
    // above.
    const RectsSetupEdit::StepResult result = edit_.step(raw, d_->keys, w, h);
    if (result.mouseInfo && d_->strMouseInfo != nullptr)
        d_->strMouseInfo->setText(QString::fromStdString(*result.mouseInfo));
    update();
}

void RectsSetupView::mouseMoveEvent(QMouseEvent* event) {
    if (edit_.dragNow && (event->buttons() & Qt::LeftButton)) {
        dragEvent(event->position().toPoint());
        return;
    }
    mouseInfo(event->position().toPoint());
}

void RectsSetupView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !edit_.dragNow) return;
    // The release counts as a last step, so the shape ends where the button came up and a click
    // without movement still gets a position. Only then is the shape finished with the current
    // pen.
    dragEvent(event->position().toPoint());
    edit_.release(d_->pen());
    update();
}

// Writes the position, offset and colour under the pointer to the info field, and the label found
// there to the label line. It works only in the two info modes.
void RectsSetupView::mouseInfo(const QPoint& widgetPos) {
    if (edit_.editMode != kEditInfo && edit_.editMode != kEditInfo2) return;
    const NSImagePtr& image = d_->shown(*this, selectDispImage_);
    ULearnDiff* node = d_->learnDiff;
    if (!image || node == nullptr) return;
    const QRect visibleArea = visibleRegion().boundingRect();
    // A widget that isn't on screen has no visible region, so its whole rectangle counts instead.
    const bool visible = visibleArea.contains(widgetPos) || (!isVisible() && rect().contains(widgetPos));
    // A pointer beside the image is moved to the nearest pixel, so the position is always a valid
    // one.
    const ImagePos p = clampToPixels(imagePosition(widgetPos), imageWidth(image), imageHeight(image));
    Point offset{}, base{};
    node->GetMatchingOffset(&offset);
    node->GetMatchingBaseOffset(&base);
    // The offset is shown relative to the base: an offset of (12, 8) with a base of (10, 5) gives
    // (2, 3).
    std::string line = mouseInfoText(node->GetMatchingType(),
                                     Point{short(offset.v - base.v), short(offset.h - base.h)}, p);
    int rgb[3] = {0, 0, 0};
    bool have = false;
    // In the low-high views too, the values come from the plain detection or the node's target,
    // not from the colours on screen. The range test below relies on the order of the display
    // constants.
    if (visible && (selectDispImage_ == kShowDetect || selectDispImage_ == kShowDetectLowHigh)) {
        have = imagePixel(detectImage_, p, rgb);
    } else if (visible && selectDispImage_ >= kShowOverlay && selectDispImage_ <= kShowTargetLowHigh &&
               node->GetTargetGWorld() != nullptr) {
        node->LockTargetGWorld();
        have = worldPixel(node->GetTargetGWorld(), p, rgb);
        node->UnlockTargetGWorld();
    }
    if (have) line += pixelInfoText(rgb[0], rgb[1], rgb[2]);
    if (d_->strMouseInfo != nullptr) {
        QFont font(QStringLiteral("menlo"), 9);
        // Where Menlo isn't installed, the system's fixed-width font takes its place, so that
        // columns still line up.
        if (!font.exactMatch()) {
            font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            font.setPointSize(9);
        }
        d_->strMouseInfo->setFont(font);
        d_->strMouseInfo->setText(QString::fromStdString(line));
    }
    // Outside the visible part no label is looked up, and the line is cleared so that it doesn't
    // keep the last one.
    const LabelingRec* label = visible ? labelAt(d_->labelInfo.data(), labelInfoNum_, p) : nullptr;
    if (label != nullptr) d_->strLabelInfo->setText(QString::fromStdString(labelInfoText(*label)));
    else d_->strLabelInfo->clear();
}

QString RectsSetupView::labelInfoLine() const {
    return d_->strLabelInfo->text();
}

QString RectsSetupView::mouseInfoLine() const {
    // Without an info field the line is simply empty.
    return d_->strMouseInfo != nullptr ? d_->strMouseInfo->text() : QString();
}

// Finds a control by its tag; the view's own tag gives the view itself. The search goes through
// all levels, so nested widgets are found too, and an unknown tag gives null.
QWidget* RectsSetupView::control(int tag) const {
    if (tag == kViewImage) return const_cast<RectsSetupView*>(this);
    for (QWidget* w : controls_->findChildren<QWidget*>())
        if (w->property("tag").toInt() == tag) return w;
    return nullptr;
}

} // namespace q7n::learndiff
