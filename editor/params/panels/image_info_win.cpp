/*
 * Builds and runs the small window that shows the colour levels of the live frame and keeps a list
 * of image paths. Open_ImageInfo_Win chooses between a first opening, which also reads the list
 * from disk, and a later one, which only resizes, refreshes and raises the window. IsImageInfo_Win
 * is meant to be polled: while the panel is open, each call may measure the frame again, at the
 * pace of the interval timer. The controls all report through myAction by tag. Closing writes the
 * list and hides the window, so the panel and its settings survive until the next opening.
 */
#include "editor/params/panels/image_info_win.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include "imaging/pixels/live_view_worlds.h"
#include "inspection/view_zoom.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_record.h"
#include "platform/log/debug_log.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"

namespace q7n::params {

namespace {

constexpr int kImageInfoOptionKey = 0x3A;
// The window's content outside the lightness-only view.
constexpr int kImageInfoWidth = 320, kImageInfoHeight = 300;

// The text field shows the classic line ends as line breaks.
QString shownText(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

std::vector<std::string> chooseImageFiles(QWidget* parent) {
    std::vector<std::string> out;
    const QStringList files = QFileDialog::getOpenFileNames(
        parent, QString(), QString(), QStringLiteral("Images (*.pct *.pict *.jpeg *.jpg *.tiff *.tif)"));
    for (const QString& f : files) out.push_back(f.toStdString());
    return out;
}

} // namespace

// The chooser is set before the application check, so it is filled in even when no window is
// built. In that case mWindow stays null, which the opening methods test first.
ImageInfo::ImageInfo() {
    chooseFiles = chooseImageFiles;
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load ImageInfo nib");
        return;
    }
    build();
}

// mWindow is a QPointer, so this deletes nothing if the window has already gone. The controls are
// children of the window and go with it.
ImageInfo::~ImageInfo() {
    delete mWindow.data();
}

QWidget* ImageInfo::window() const {
    return mWindow.data();
}

void ImageInfo::build() {
    auto* w = new ui::CloseBoxDialog;
    w->setObjectName(QStringLiteral("ImageInfo"));
    w->setWindowTitle(QStringLiteral("Image Info"));
    w->setWindowFlag(Qt::Tool);
    w->setWindowFlag(Qt::WindowStaysOnTopHint);
    w->closeBox = [this] { windowShouldClose(); };
    mText = new QLabel(w);
    mText->setObjectName(QStringLiteral("levels"));
    mText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mController = new QListWidget(w);
    mController->setObjectName(QStringLiteral("images"));
    mRadio = new QButtonGroup(w);
    auto* radios = new QVBoxLayout;
    // The row doubles as the button id, so checkedId() gives the mode directly: 0 for Live, 1 for
    // Image, 2 for Overlay.
    for (int row = 0; row < 3; ++row) {
        static const char* const kModes[] = {"Live", "Image", "Overlay"};
        auto* b = new QRadioButton(QString::fromLatin1(kModes[row]), w);
        mRadio->addButton(b, row);
        radios->addWidget(b);
    }
    mRadio->button(0)->setChecked(true);
    QObject::connect(mRadio, &QButtonGroup::idClicked, w, [this](int) { myAction(1); });
    mSlider = new QSlider(Qt::Horizontal, w);
    mSlider->setObjectName(QStringLiteral("amount"));
    mSlider->setRange(0, 255);
    // The slider stays locked until tag 5 unlocks it; the radio buttons are locked by the first
    // opening instead.
    mSlider->setEnabled(false);
    QObject::connect(mSlider, &QSlider::valueChanged, w, [this](int) { myAction(4); });
    auto* add = new QPushButton(QStringLiteral("Add..."), w);
    add->setObjectName(QStringLiteral("add"));
    QObject::connect(add, &QPushButton::clicked, w, [this] { myAction(2); });
    auto* unlock = new QPushButton(QStringLiteral("Options"), w);
    unlock->setObjectName(QStringLiteral("unlock"));
    QObject::connect(unlock, &QPushButton::clicked, w, [this] { myAction(5); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(unlock);
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(mText);
    layout->addWidget(mController);
    layout->addLayout(radios);
    layout->addWidget(mSlider);
    layout->addLayout(buttons);
    mWindow = w;
}

void ImageInfo::adjustWindowSize(int viewMode) {
    if (!mWindow) return;
    const bool lightnessOnly = viewMode == 1;
    // The lightness-only view is the text alone.
    mController->setVisible(!lightnessOnly);
    mSlider->setVisible(!lightnessOnly);
    for (QAbstractButton* b : mRadio->buttons()) b->setVisible(!lightnessOnly);
    for (QPushButton* b : mWindow->findChildren<QPushButton*>()) b->setVisible(!lightnessOnly);
    const QSize wanted = lightnessOnly ? QSize(kLightnessViewWidth, kLightnessViewHeight)
                                       : QSize(kImageInfoWidth, kImageInfoHeight);
    // A fixed size keeps the user from resizing the window, so each view has exactly one size.
    // Nothing is set when the size already fits.
    if (mWindow->size() != wanted) mWindow->setFixedSize(wanted);
}

void ImageInfo::showText() {
    if (mText) mText->setText(shownText(level()));
}

std::string ImageInfo::level() const {
    GWorldPtr frame = gVDWorld;
    // Without a live frame the text is still produced, from default levels, so the label is never
    // left with an old measurement.
    if (!frame) return imageLevelText(ImageLevels{}, isViewMode_ == 1);
    PixMapHandle pm = GetGWorldPixMap(frame);
    Rect area = (**pm).bounds;
    // A selected object narrows the measurement to its own rectangle. If the object is not flagged
    // as zoomed, its rectangle is converted first, because the levels are measured in the frame's
    // coordinates.
    if (gSelObj && *gSelObj) {
        area = (**gSelObj).rect;
        if (!((**gSelObj).flags & kObjFlagZoomed)) UnZoomToZoomRect(&area);
    }
    return imageLevelText(measureImageLevels(frame, area), isViewMode_ == 1);
}

int ImageInfo::open_ImageInfo_Win(const int* viewMode) {
    if (!mWindow) return 0;
    isViewMode_ = viewMode ? *viewMode : 0;
    adjustWindowSize(isViewMode_);
    showText();
    for (QAbstractButton* b : mRadio->buttons()) b->setEnabled(false);
    Load();
    mWindow->show();
    mWindow->raise();
    amp_ = 1;
    opend_ = true;
    return 0;
}

// The list is not read again here, so entries added since the first opening stay. Controls already
// unlocked by tag 5 stay unlocked too.
int ImageInfo::show_ImageInfo_Win(const int* viewMode) {
    if (!mWindow) return 1;
    isViewMode_ = viewMode ? *viewMode : 0;
    adjustWindowSize(isViewMode_);
    showText();
    mWindow->show();
    mWindow->raise();
    opend_ = true;
    return 1;
}

bool ImageInfo::windowShouldClose() {
    // A failed write is only logged; the window closes all the same and list_ keeps its entries in
    // memory.
    Save();
    if (mWindow) mWindow->hide();
    opend_ = false;
    return true;
}

void ImageInfo::DisplayLevel() {
    if (!opend_ || !mWindow) return;
    if (interval_.due(time::ticks())) showText();
}

void ImageInfo::Load() {
    list_ = loadImageInfoList(imageInfoListPath());
    fillListView();
}

void ImageInfo::Save() {
    if (!saveImageInfoList(imageInfoListPath(), list_))
        DebugPrintfWithTime("ImageInfo: the image list could not be written");
}

void ImageInfo::fillListView() {
    if (!mController) return;
    mController->clear();
    for (const std::string& p : list_) mController->addItem(QString::fromStdString(p));
}

void ImageInfo::myAction(int tag) {
    switch (tag) {
    case 1:
        mode_ = mRadio ? mRadio->checkedId() : 0;
        break;
    case 2: {
        if (!chooseFiles) break;
        bool added = false;
        // The |= operator does not short-circuit, so each chosen path is offered to the list even
        // after one was added. The view is refilled once, after the loop.
        for (const std::string& p : chooseFiles(mWindow.data())) added |= addImageInfoEntry(list_, p);
        if (added) fillListView();
        break;
    }
    case 4:
        if (mSlider) amp_ = mSlider->value();
        break;
    case 5:
        // The key is tested at the moment of the click; without it the button does nothing.
        if (!input::inputState().keyDown(kImageInfoOptionKey) || !mWindow) break;
        mSlider->setEnabled(true);
        for (QAbstractButton* b : mRadio->buttons()) b->setEnabled(true);
        break;
    default:
        break;
    }
}

int Open_ImageInfo_Win(const int* viewMode) {
    if (ImageInfo* made = ImageInfo::shared()) {
        made->show_ImageInfo_Win(viewMode);
        return 0;
    }
    return ImageInfo::defaultObject()->open_ImageInfo_Win(viewMode);
}

Boolean IsImageInfo_Win() {
    ImageInfo* panel = ImageInfo::shared();
    if (!panel || !panel->opened()) return false;
    panel->DisplayLevel();
    return true;
}

} // namespace q7n::params
