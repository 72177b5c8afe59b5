// The histogram panel. Invariants: myparam is set only during a modal run; lp1 is the table of
// the channel itemRGB_last (so a change of channel or lighting clears itemRGB_last to rebuild it);
// timerStop is set only while a split is dragged, so that the idle step leaves the drag alone.
#include "editor/params/panels/histogram_win.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "camera/live_capture.h"
#include "editor/params/filter_params.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/pixels/live_view_worlds.h"
#include "imaging/pixels/pixels.h"
#include "imaging/tasks/world_copies.h"
#include "inspection/object_shape.h"
#include "machine/lighting_state.h"
#include "platform/cocoa/small_controls.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/qd_copy.h"
#include "platform/toolbox/quickdraw.h"
#include "ui/panels/world_picture.h"

namespace q7n::params {

namespace {

constexpr const char* kHistogramTable = "HistogramWinNib";
// The idle step runs five times a second. It sets the cursor over the graph and, when view_real is
// set, takes the picture again.
constexpr int kHistogramIdleMillis = 200;
// Read once, after the modal run: if this key is down at that moment, OpenHistogramWin removes the
// histogram settings it has just written to the object.
constexpr int kHistogramOptionKey = 0x3A;
constexpr double kSplitGrip = 1.5;
// The combo index is stored unchanged as the object's lighting byte, so the entries have to stay
// in the order 0 to 9.
constexpr int kLightingKinds = 10;
// The filter-state word of a stamp's object: a new picture under new lighting, or changed values.
constexpr SInt16 kStampNewPicture = 10;
constexpr SInt16 kStampChanged = 2;

QString histogramText(const char* key) {
    return QString::fromStdString(res::localizedString(key, kHistogramTable).value_or(key));
}

// Objects of other kinds count as filling their rectangle, so dimOutsideHistogramShape leaves
// their picture as it is.
bool histogramHasShape(OBJ** obj) {
    const SInt16 kind = (**obj).kind;
    return kind == kKindOVAL || kind == kKindRGN || kind == kKindPOLY;
}

const BitMap* histogramBits(GWorldPtr world) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(world));
}

// Outside the object's shape the picture keeps a quarter of its brightness and no alpha.
void dimOutsideHistogramShape(OBJ** obj, GWorldPtr picture, const Rect& r) {
    if (!histogramHasShape(obj)) return;
    GWorldPtr mask = nullptr;
    // Without a mask the picture goes on undimmed, and the caller is not told.
    if (NewGWorld(&mask, 32, &r, nullptr, nullptr, 0) != noErr || !mask) return;
    inspection::paintObjShape(obj, mask, r);
    PixMapHandle pm = GetGWorldPixMap(picture), mm = GetGWorldPixMap(mask);
    // Mask and picture were both made with the bounds r, so the same h and v address the same spot
    // in each. A channel value of 200 outside the shape becomes 50.
    for (int v = r.top; v < r.bottom; ++v)
        for (int h = r.left; h < r.right; ++h) {
            const UInt8* m = pixelAddress(mm, h, v);
            if (m[1] == 0) continue; // the shape is painted black
            UInt8* p = pixelAddress(pm, h, v);
            p[0] = 0;
            p[1] = UInt8(p[1] >> 2);
            p[2] = UInt8(p[2] >> 2);
            p[3] = UInt8(p[3] >> 2);
        }
    DisposeGWorld(mask);
}

void showHistogramPicture(QLabel* view, GWorldPtr picture) {
    if (!view) return;
    if (!picture) {
        view->clear();
        return;
    }
    Rect b{};
    GetPortBounds(picture, &b);
    const QImage image = ui::worldPicture(picture, b);
    if (image.isNull()) {
        view->clear();
        return;
    }
    // Leaves a margin of 8 on each side. In the 220 by 180 label the room is 204 by 164, so an
    // area of 100 by 50 is shown at 204 by 102.
    const QSize room = view->size() - QSize(16, 16);
    view->setPixmap(QPixmap::fromImage(image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

} // namespace

// One state for the whole run of the program, made on first use. What an opening does not reset,
// such as picWave and the tables, carries over from the object edited before.
HistogramState& histogramState() {
    static HistogramState state;
    return state;
}

// Switches the lighting to the object's kind, lets the camera step run, copies the object's area
// out of the matching world and switches back to kind 0. The new world has the object's rectangle
// as its bounds, so its coordinates are those of the live picture and no offset is needed.
GWorldPtr getTargetObjPicture(OBJ** obj) {
    if (!obj || !*obj) return nullptr;
    const Rect r = (**obj).rect;
    if (EmptyRect(&r)) return nullptr;
    GWorldPtr picture = nullptr;
    if (NewGWorld(&picture, 32, &r, nullptr, nullptr, 0) != noErr || !picture) return nullptr;
    const UInt8 kind = obj::get<UInt8>(obj, kObjKindOfWorld);
    const bool zoomed = ((**obj).flags & kObjFlagZoomed) != 0;
    // The switch has to come before the idle calls and the copy, since the source is to show the
    // area under this lighting. Each way out below this line must call SwitchWorld(0), or the
    // object's lighting would stay selected.
    SwitchWorld(kind);
    sgidle();
    sgidle();
    if (!zoomed && gWorld && gVDWorld && gWorld != gVDWorld) VDWorld2World();
    GWorldPtr source = GetTargetWorld(kind, zoomed ? 1 : 0);
    if (!source) source = gWorld;
    Rect inside{}, bounds{};
    if (source) GetPortBounds(source, &bounds);
    // An area wholly outside the live picture has no picture.
    if (!source || !SectRect(&r, &bounds, &inside)) {
        DisposeGWorld(picture);
        SwitchWorld(0);
        return nullptr;
    }
    // The same rectangle serves as source and destination because both worlds share coordinates.
    // For an object that sticks out of the live picture just the common part is copied: columns
    // 600 to 700 of a 640 wide picture give 600 to 640.
    CopyBits(histogramBits(source), histogramBits(picture), &inside, &inside, srcCopy, nullptr);
    dimOutsideHistogramShape(obj, picture, r);
    SwitchWorld(0);
    return picture;
}

HistogramView::HistogramView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
}

// Works out the line positions from the current splits and marks those near x in dragIsLower_ and
// dragIsUpper_. The result is how many were hit, 0 to 2, and the callers test it for zero only.
// The inset of 3 must match the one paintEvent builds from 2 and 1, or the grip would lie beside
// the drawn line. In a 300 wide view a split of 0.25 is at 3 + 0.25 * 294 = 76.5 and is gripped
// from 75 to 78.
int HistogramView::findSplit(double x) {
    const HistogramState& st = histogramState();
    const QRectF graph = QRectF(rect()).adjusted(3, 3, -3, -3);
    left_ = graph.left();
    widthX_ = graph.width();
    lowerX_ = left_ + st.myLower * widthX_;
    upperX_ = left_ + st.myUpper * widthX_;
    dragIsLower_ = std::abs(x - lowerX_) <= kSplitGrip;
    dragIsUpper_ = std::abs(x - upperX_) <= kSplitGrip;
    return int(dragIsLower_) + int(dragIsUpper_);
}

void HistogramView::paintEvent(QPaintEvent*) {
    HistogramState& st = histogramState();
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QColor::fromRgbF(0.2f, 0.2f, 1.0f));
    p.drawLine(QPointF(area.left(), area.bottom()), QPointF(area.right(), area.bottom()));
    const QRectF graph = area.adjusted(1, 1, -1, -1);
    left_ = graph.left();
    widthX_ = graph.width();
    const double barWidth = widthX_ / 32;
    // Shrinks tall tables and leaves low ones at one point per pixel counted. In a view 180 high
    // the graph is 174 high and the limit 172.26: a largest count of 1000 is drawn at 0.17226 per
    // pixel, one of 100 at full scale.
    auto scaleOf = [&](std::uint32_t most) {
        return double(most) > graph.height() * 0.99 ? graph.height() * 0.99 / most : 1.0;
    };
    shownPercent_ = -1;
    if (st.grayMax) {
        const double scale = scaleOf(st.grayMax);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 60, 60));
        for (int i = 0; i < 32; ++i) {
            const std::uint32_t n = st.lp1[std::size_t(i)];
            if (!n) continue;
            // A bin with few pixels would vanish after scaling, so a bin that is not empty is at
            // least 4 high. Heights of small bins are therefore not in proportion.
            const double h = std::max(4.0, n * scale);
            p.drawRect(QRectF(left_ + i * barWidth, graph.bottom() - h, barWidth, h));
        }
    }
    if (st.grayMax2) {
        // The comparison table has its own scale, so the line can be compared with the bars in
        // form but not in count.
        const double scale = scaleOf(st.grayMax2);
        const QColor colours[] = {Qt::black, Qt::red, Qt::green, Qt::blue};
        p.setPen(QPen(colours[std::clamp(st.itemRGB, 0, 3)], 1));
        p.setBrush(Qt::NoBrush);
        QPainterPath line;
        for (int i = 0; i < 32; ++i) {
            // Points lie at the middle of the bins. Unlike the bars, empty bins are kept, so the
            // line drops to the base there.
            const QPointF top(left_ + (i + 0.5) * barWidth, graph.bottom() - st.lp2[std::size_t(i)] * scale);
            if (i == 0)
                line.moveTo(top);
            else
                line.lineTo(top);
        }
        p.drawPath(line);
    }
    QPen dashed(QColor::fromRgbF(0, 0.75f, 0), 2);
    dashed.setDashPattern({2.5, 1});
    p.setPen(dashed);
    lowerX_ = left_ + st.myLower * widthX_;
    upperX_ = left_ + st.myUpper * widthX_;
    p.drawLine(QPointF(lowerX_, graph.top()), QPointF(lowerX_, graph.bottom()));
    p.drawLine(QPointF(upperX_, graph.top()), QPointF(upperX_, graph.bottom()));
    if (st.grayMax) {
        // The share is counted from lp1 with the splits passed through histogramTwoDecimals, not
        // from the raw positions of a drag. A share equal to the OK percentage is blue: with 80
        // required, 79 is red and 80 blue.
        shownPercent_ = measure::histogramShare(st.lp1, histogramTwoDecimals(st.myLower),
                                                histogramTwoDecimals(st.myUpper));
        shownRed_ = shownPercent_ < st.myPercent;
        QFont f = p.font();
        f.setPointSize(12);
        p.setFont(f);
        p.setPen(shownRed_ ? Qt::red : Qt::blue);
        const double mid = (lowerX_ + upperX_) / 2 - 12;
        p.drawText(QRectF(mid - 40, graph.top() + 20, 80, 16), Qt::AlignCenter,
                   QString::asprintf("%d%%", shownPercent_));
    }
}

void HistogramView::mousePressEvent(QMouseEvent* event) {
    clickX_ = event->position().x();
    if (findSplit(clickX_) == 0) return;
    const HistogramState& st = histogramState();
    // The drag is worked out from these starting splits and the whole distance moved, so rounding
    // does not add up from one move to the next.
    atStart_ = {st.myLower, st.myUpper};
    // The idle step also calls findSplit, which rewrites the drag flags from the pointer's place.
    // Left running, it could drop the line in the middle of a drag as soon as the pointer was more
    // than 1.5 away from it.
    histogramState().timerStop = true;
    setCursor(Qt::SizeHorCursor);
}

void HistogramView::mouseMoveEvent(QMouseEvent* event) {
    // The flags may be set by mere hovering, through the idle step, so the button is tested too.
    // The width test keeps the division below from dividing by zero.
    if (!(event->buttons() & Qt::LeftButton) || (!dragIsLower_ && !dragIsUpper_) || widthX_ <= 0) return;
    const HistogramSplits s = dragHistogramSplits(atStart_, (event->position().x() - clickX_) / widthX_,
                                                  dragIsLower_, dragIsUpper_);
    histogramState().myLower = s.lower;
    histogramState().myUpper = s.upper;
    update();
}

void HistogramView::mouseReleaseEvent(QMouseEvent*) {
    dragIsLower_ = dragIsUpper_ = false;
    histogramState().timerStop = false;
    setCursor(Qt::ArrowCursor);
}

HistogramWin::HistogramWin() {
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load HistogramWin nib");
        return;
    }
    build();
}

// The timer and the controls are children of the window and go with it. The guarded pointer is
// null if the window is already gone, and deleting null does nothing.
HistogramWin::~HistogramWin() {
    if (timer_) timer_->stop();
    delete mWindow.data();
}

QDialog* HistogramWin::window() const {
    return mWindow.data();
}

bool HistogramWin::timerRunning() const {
    return timer_ && timer_->isActive();
}

void HistogramWin::build() {
    auto* w = new ui::CloseBoxDialog;
    w->setObjectName(QString::fromLatin1(kHistogramTable));
    w->setWindowTitle(histogramText("Histogram"));
    // The panel has no Cancel: its close box ends the run as OK does.
    w->closeBox = [this] { mOK_Button(); };
    mPicView = new QLabel(w);
    mPicView->setFixedSize(220, 180);
    mPicView->setAlignment(Qt::AlignCenter);
    mHistogramView = new HistogramView(w);
    mHistogramView->setFixedSize(300, 180);
    mOkPercent_text = new QLineEdit(w);
    mOkPercent_text->setFixedWidth(60);
    mLighting_Combo = new QComboBox(w);
    for (int i = 0; i < kLightingKinds; ++i) mLighting_Combo->addItem(QString::number(i));
    mPicWave_Combo = new QComboBox(w);
    mItemRGB_Combo = new QComboBox(w);
    for (const char* c : {"Gray", "Red", "Green", "Blue"}) mItemRGB_Combo->addItem(histogramText(c));
    auto* ok = new QPushButton(histogramText("OK"), w);
    ok->setDefault(true);

    QObject::connect(ok, &QPushButton::clicked, w, [this] { mOK_Button(); });
    // The signal activated comes from a choice by the user and not from setCurrentIndex or clear.
    // setObjImage refills the picture combo, so a signal that also reports changes made by code
    // would call it again from within itself.
    QObject::connect(mLighting_Combo, &QComboBox::activated, w, [this](int i) { mLighting_Action(i); });
    QObject::connect(mPicWave_Combo, &QComboBox::activated, w, [this](int i) { mPicWave_Action(i); });
    QObject::connect(mItemRGB_Combo, &QComboBox::activated, w, [this](int i) { mItemRGB_Action(i); });
    QObject::connect(mOkPercent_text, &QLineEdit::editingFinished, w, [this] { mOKPercent(); });

    auto* views = new QHBoxLayout;
    views->addWidget(mPicView);
    views->addWidget(mHistogramView);
    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(histogramText("OK %"), w));
    controls->addWidget(mOkPercent_text);
    controls->addWidget(mLighting_Combo);
    controls->addWidget(mPicWave_Combo);
    controls->addWidget(mItemRGB_Combo);
    controls->addStretch();
    controls->addWidget(ok);
    auto* column = new QVBoxLayout(w);
    column->addLayout(views);
    column->addLayout(controls);
    w->adjustSize();
    timer_ = new QTimer(w);
    timer_->setInterval(kHistogramIdleMillis);
    QObject::connect(timer_, &QTimer::timeout, w, [this] { IdleTimer(); });
    mWindow = w;
}

int HistogramWin::openHistogramWin(OBJ** obj) {
    HistogramState& st = histogramState();
    myparam = obj && *obj ? obj : nullptr;
    view_real = false;
    // The tables outlive an opening, so without this the bars of the previous object would stay
    // whenever the channel is the same.
    st.itemRGB_last = -1;
    if (!mWindow) {
        myparam = nullptr;
        return 0;
    }
    mWindow->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    mWindow->setWindowModality(Qt::ApplicationModal);
    mWindow->show();
    mWindow->raise();
    mWindow->activateWindow();
    mOkPercent_text->setText(QString::number(st.myPercent));
    // Without the lighting hardware flag, or without an object, the kind is -1: the combo is
    // disabled and the clamp below shows entry 0.
    kindOfWorld = (gHasDOAL && myparam) ? int(obj::get<UInt8>(myparam, kObjKindOfWorld)) : -1;
    mLighting_Combo->setEnabled(kindOfWorld != -1);
    mLighting_Combo->setCurrentIndex(std::clamp(kindOfWorld, 0, kLightingKinds - 1));
    mItemRGB_Combo->setCurrentIndex(std::clamp(st.itemRGB, 0, 3));
    // Called by hand because setCurrentIndex does not emit activated. It colours the combo and
    // takes the first picture before the timer starts.
    mItemRGB_Action(mItemRGB_Combo->currentIndex());
    timer_->start();
    QEventLoop loop;
    loop_ = &loop;
    // Code 0 means the run has not been ended by OK, so the loop is entered again; it also ends
    // when the window has been deleted. An exit code must therefore not be 0.
    int code = 0;
    while (code == 0 && mWindow) code = loop.exec();
    // The loop is a local of this call. Clearing the pointer makes a later mOK_Button do nothing
    // instead of reaching a dead object.
    loop_ = nullptr;
    if (timer_) timer_->stop();
    if (mWindow) mWindow->hide();
    myparam = nullptr;
    return code;
}

void HistogramWin::mOK_Button() {
    if (loop_) loop_->exit(1);
}

void HistogramWin::mLighting_Action(int index) {
    kindOfWorld = index;
    if (!myparam) return;
    // Compared before the byte is overwritten. Choosing the same kind again keeps the table;
    // another kind makes setObjImage rebuild it.
    if (index != obj::get<UInt8>(myparam, kObjKindOfWorld)) histogramState().itemRGB_last = -1;
    // Written to the object during the run because getTargetObjPicture reads the lighting from
    // there. OpenHistogramWin finds the change afterwards by comparing with the value it kept.
    obj::set<UInt8>(myparam, kObjKindOfWorld, UInt8(index));
    setObjImage();
}

void HistogramWin::mPicWave_Action(int index) {
    histogramState().picWave = index;
    setObjImage();
}

void HistogramWin::mItemRGB_Action(int index) {
    histogramState().itemRGB = index;
    const char* colours[] = {"#c0c0c0", "#ff8080", "#80ff80", "#8080ff"};
    mItemRGB_Combo->setStyleSheet(
        QStringLiteral("background-color: %1").arg(colours[std::clamp(index, 0, 3)]));
    setObjImage();
}

void HistogramWin::mOKPercent() {
    // Text that is no number counts as 0, and 150 becomes 100. The field itself keeps what was
    // typed.
    histogramState().myPercent = std::clamp(mOkPercent_text->text().toInt(), 0, 100);
    mHistogramView->update();
}

// Takes the live picture, rebuilds lp1 if its channel is out of date, then reuses the same world
// to draw the stored picture for lp2. The order matters: once the stored picture is drawn, the
// live pixels are gone.
void HistogramWin::setObjImage() {
    HistogramState& st = histogramState();
    st.lp2 = {};
    st.grayMax2 = 0;
    const int pictures = myparam ? std::max<int>(0, (**myparam).picNum) : 0;
    mPicWave_Combo->clear();
    mPicWave_Combo->addItem(histogramText("Picture wave"));
    for (int i = 1; i <= pictures; ++i) mPicWave_Combo->addItem(QString::asprintf("%d", i));
    // The clamp is for display; picWave keeps its value. A 5 left from another object shows as 2
    // on an object with two pictures, and the index below is limited in the same way.
    mPicWave_Combo->setCurrentIndex(std::clamp(st.picWave, 0, pictures));
    GWorldPtr picture = getTargetObjPicture(myparam);
    if (st.itemRGB != st.itemRGB_last) {
        st.lp1 = {};
        st.grayMax = 0;
        showHistogramPicture(mPicView, picture);
        if (picture) st.lp1 = measure::histogramOf(picture, myparam, st.itemRGB);
        st.grayMax = histogramLargestCount(st.lp1);
        st.itemRGB_last = st.itemRGB;
        // Two splits of 0 stand for a window not yet set, so a first one is laid around the peak
        // of the table. An empty table leaves them at 0.
        if (st.myLower == 0 && st.myUpper == 0 && st.grayMax) {
            const HistogramSplits peak = histogramPeakWindow(st.lp1);
            st.myLower = peak.lower;
            st.myUpper = peak.upper;
        }
    }
    if (picture && pictures > 0 && st.picWave != 0) {
        // Entry 0 of the combo is the title, so entry 1 is slot 0.
        const int n = std::min(st.picWave - 1, pictures - 1);
        PicHandle stored = obj::picSlot(myparam, n);
        if (!stored) stored = get_copyobjPic(myparam, short(n));
        if (stored) {
            Rect bounds{};
            GetPortBounds(picture, &bounds);
            {
                // The scope directs DrawPicture into the working world and closes before its
                // pixels are counted.
                const qd::SavedGWorld drawing(picture);
                DrawPicture(stored, &bounds);
            }
            st.lp2 = measure::histogramOf(picture, myparam, st.itemRGB);
            st.grayMax2 = histogramLargestCount(st.lp2);
        }
    }
    if (picture) DisposeGWorld(picture);
    mHistogramView->update();
}

void HistogramWin::IdleTimer() {
    if (histogramState().timerStop || !mWindow || !mWindow->isVisible()) return;
    const QPoint at = QCursor::pos();
    if (mHistogramView->rect().contains(mHistogramView->mapFromGlobal(at)))
        mHistogramView->setCursor(mHistogramView->findSplit(mHistogramView->mapFromGlobal(at).x())
                                      ? Qt::SizeHorCursor
                                      : Qt::CrossCursor);
    mPicView->setCursor(Qt::PointingHandCursor);
    if (view_real) setObjImage();
}

SInt32 OpenHistogramWin(OBJ** obj) {
    if (!obj || !*obj) return 0;
    HistogramState& st = histogramState();
    HistogramWin* panel = HistogramWin::defaultObject();
    st.myPercent = obj::get<UInt8>(obj, kObjHistogramRequired);
    st.myLower = obj::get<SInt8>(obj, kObjHistogramLower) / 100.0;
    st.myUpper = obj::get<SInt8>(obj, kObjHistogramUpper) / 100.0;
    // Kept because the panel writes the lighting byte straight into the object.
    const UInt8 lighting = obj::get<UInt8>(obj, kObjKindOfWorld);
    st.itemRGB = 0;
    panel->openHistogramWin(obj);
    // Written however the run ended, as the panel has no way to cancel. The object holds whole
    // percents and the state fractions: 25 is loaded as 0.25.
    SInt32 changes = writeHistogramSettings(obj, st.myPercent, {st.myLower, st.myUpper});
    if (obj::get<UInt8>(obj, kObjKindOfWorld) != lighting) {
        ++changes;
        TakeNewPicture2(obj);
        if ((**obj).stampNo != 0) (**obj).changeBits = kStampNewPicture;
    } else if (changes && (**obj).stampNo != 0) {
        (**obj).changeBits = kStampChanged;
    }
    // Comes last so that the removal wins over the values just written; the returned count still
    // includes them.
    if (input::inputState().keyDown(kHistogramOptionKey)) removeHistogramSettings(obj);
    return changes;
}

// Moves the object's rectangle to the middle of tvRect for the length of one picture, measures the
// grey histogram there and stores the widened splits. The result is 1 in each case, even for a
// null object, so it does not tell whether the splits changed.
SInt32 HistogramAutoAdjust(OBJ** obj) {
    if (!obj || !*obj) return 1;
    // The rectangle is put back below on the one path through the function; an early return in
    // between would leave the object moved.
    const Rect saved = (**obj).rect;
    const short w = short(saved.right - saved.left), h = short(saved.bottom - saved.top);
    // The far edges are found by adding the full size to the near ones, which keeps odd sizes.
    // With a centre of 320 and a width of 101 the columns are 270 to 371, still 101 wide.
    const short cx = short((tvRect.left + tvRect.right) / 2), cy = short((tvRect.top + tvRect.bottom) / 2);
    (**obj).rect = Rect{short(cy - h / 2), short(cx - w / 2), short(cy - h / 2 + h), short(cx - w / 2 + w)};
    GWorldPtr picture = getTargetObjPicture(obj);
    const int percent = obj::get<UInt8>(obj, kObjHistogramRequired);
    const HistogramSplits start{obj::get<SInt8>(obj, kObjHistogramLower) / 100.0,
                                obj::get<SInt8>(obj, kObjHistogramUpper) / 100.0};
    const measure::Histogram32 table =
        picture ? measure::histogramOf(picture, obj, 0) : measure::Histogram32{};
    const HistogramAdjustment a = autoAdjustHistogram(table, percent, start);
    (**obj).rect = saved;
    // An area without pixels has no share: the object keeps its window.
    if (a.share >= 0) {
        obj::set<SInt8>(obj, kObjHistogramLower, SInt8(histogramPercentOf(a.splits.lower)));
        obj::set<SInt8>(obj, kObjHistogramUpper, SInt8(histogramPercentOf(a.splits.upper)));
    }
    if (picture) DisposeGWorld(picture);
    return 1;
}

} // namespace q7n::params
