// Invariants: fc_ and zoomFrameRgb_ are the window's own copies, loaded at each opening and written
// to the preference record only by OK. colorPanel_ is null whenever the colour panel is not open
// for a well; it is cleared before the panel is hidden, so that the panel's own closing finds it
// detached already.
#include "ui/panels/frame_colour_window.h"

#include <QColorDialog>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <cstdlib>

#include "editor/boardview/frame_colors.h"
#include "imaging/pixels/live_view_worlds.h"
#include "platform/log/debug_log.h"
#include "platform/resources/resources.h"
#include "ui/panels/modal_window.h"
#include "ui_MyFColor.h"

namespace q7n::ui {
namespace {

// A well's colour sits at fc_.color[tag - kFirstWell], so tags 3 to 6 reach entries 0 to 3.
// Widening this range without more entries would index past the record's colours.
constexpr int kFirstWell = 3;
constexpr int kLastWell = 6;
constexpr int kZoomWell = 5;
constexpr short kMinPenSize = 1;
constexpr short kMaxPenSize = 5;
constexpr int kZoomMarkPoints = 9;

// Menu items are counted from 1 and levels from 0: "NO" is item 1 and level 0, "FULL" is item 9
// and level 8. MenuAction takes its upper bound from the length of this list.
const QStringList& blendItems() {
    static const QStringList items{"NO", "12%", "25%", "40%", "50%", "60%", "75%", "90%", "FULL"};
    return items;
}

// Tells the panel of clicks on its colour wells (with the point) and of its window's close box.
class FColorWatcher : public QObject {
public:
    FColorWatcher(QObject* parent, MyFColor& panel) : QObject(parent), panel_(panel) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && watched == panel_.window()) {
            // The close box: the run ends as Cancel does.
            panel_.myAction(2);
        } else if (event->type() == QEvent::MouseButtonPress) {
            // The place of the press is kept because it decides which half of well 5 is meant; the
            // release only has to fall inside the well.
            pressAt_ = static_cast<QMouseEvent*>(event)->position().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // The filter also sits on the window itself, where this cast gives null and a release
            // does nothing.
            auto* well = qobject_cast<QPushButton*>(watched);
            const auto* release = static_cast<QMouseEvent*>(event);
            if (well && release->button() == Qt::LeftButton &&
                well->rect().contains(release->position().toPoint()))
                panel_.myAction(tagOf(well), pressAt_);
            // The release stops here, so a well never emits clicked; myAction above is its only
            // way to report a click.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    MyFColor& panel_;
    QPoint pressAt_;
};

} // namespace

// Keeps the high byte of each channel and drops the low one: red 0x1234, green 0xABCD, blue 0x00FF
// give 0x0012AB00.
UInt32 zoomWordOf(const RGBColor& colour) {
    return (UInt32(colour.red >> 8) << 16) | (UInt32(colour.green >> 8) << 8) | UInt32(colour.blue >> 8);
}

// Each byte is shifted into the high half of its channel and the low half stays 0: 0x00123456
// gives 0x1200, 0x3400, 0x5600. A word converted to a colour and back is unchanged, while a colour
// converted to a word and back loses its low bytes.
RGBColor zoomColourOf(UInt32 word) {
    return RGBColor{UInt16((word >> 8) & 0xFF00), UInt16(word & 0xFF00), UInt16((word << 8) & 0xFF00)};
}

MyFColor::MyFColor() {
    window_ = std::make_unique<QWidget>();
    ::Ui_MyFColor form;
    form.setupUi(window_.get());
    name2name(subviewsOf(window_.get()), QStringLiteral("MyFColor"));
    if (auto title = res::localizedString(window_->windowTitle().toStdString(), "MyFColor"))
        window_->setWindowTitle(QString::fromStdString(*title));
    auto* watcher = new FColorWatcher(window_.get(), *this);
    window_->installEventFilter(watcher);
    for (int tag = 1; tag <= 10; ++tag) {
        if (tag == 9) continue;
        auto* button = qobject_cast<QPushButton*>(searchTagID(window_.get(), tag));
        if (!button) continue;
        // Wells go through the event filter because the clicked signal carries no point, and well
        // 5 needs one. The other buttons need only their tag.
        if (tag >= kFirstWell && tag <= kLastWell)
            button->installEventFilter(watcher);
        else
            QObject::connect(button, &QPushButton::clicked, window_.get(), [this, tag] { myAction(tag); });
    }
    if (auto* box = qobject_cast<QAbstractButton*>(searchTagID(window_.get(), 9)))
        QObject::connect(box, &QAbstractButton::clicked, window_.get(), [this] { myAction(9); });
}

MyFColor::~MyFColor() = default;

// A second call during a run returns 2 before anything is loaded, so it cannot overwrite the
// copies being edited.
int MyFColor::open_MyFColor() {
    const Prefers* prefs = prefs::record();
    if (!prefs || running_) return 2;
    fc_ = prefs->framecolor;
    setState(window_.get(), 9, fc_.moveMode != 0 ? 1 : 0);
    showBlendText();
    zoomFrameRgb_ = zoomColourOf(prefs::read<UInt32>(kPrefZoomColour));
    Draw();
    const int code = runModalWindow(*window_, running_, 0, [this] {
        if (QWidget* focus = window_->focusWidget()) focus->clearFocus();
    });
    closeColorPanel();
    window_->hide();
    return code;
}

// Outside a run there is no loop to leave, and the code is dropped.
void MyFColor::end(int code) {
    if (running_) running_->exit(code);
}

void MyFColor::myAction(SInt32 tag, QPoint point) {
    switch (tag) {
    case 1: {
        // The counter is raised after both colours are stored, so whoever sees it change finds the
        // new values already in the record.
        if (Prefers* p = prefs::record()) p->framecolor = fc_;
        prefs::write<UInt32>(kPrefZoomColour, zoomWordOf(zoomFrameRgb_));
        prefs::write<SInt32>(kPrefUpdateFlag, prefs::read<SInt32>(kPrefUpdateFlag) + 1);
        end(1);
        return;
    }
    case 2:
        end(2);
        return;
    case 7:
    case 8: {
        // The new size is tried out before it is stored: at 5 a step up gives 6 and is refused, at
        // 1 a step down gives 0 and is refused, both without a redraw.
        const short next = short(fc_.pensize + (tag == 7 ? 1 : -1));
        if (next < kMinPenSize || next > kMaxPenSize) return;
        fc_.pensize = next;
        Draw();
        return;
    }
    case 9:
        fc_.moveMode = getState(window_.get(), 9) != 0 ? 1 : 0;
        return;
    case 10: {
        const SInt32 chosen = doPopUpMenuVuzo(window_.get(), blendItems(), fc_.blendLevel);
        if (chosen >= 1) MenuAction(chosen);
        return;
    }
    default:
        break;
    }
    if (tag < kFirstWell || tag > kLastWell) return;
    SInt32 edit = tag;
    // In a well 80 wide, x = 41 edits the zoom colour and x = 40 still edits frame colour 3. A
    // call without a point counts as (0, 0) and so means the frame colour.
    if (tag == kZoomWell)
        if (auto* well = qobject_cast<QWidget*>(searchTagID(window_.get(), tag)))
            if (well->rect().contains(point) && point.x() > well->width() / 2) edit = kZoomColourEditTag;
    // With no panel open the click opens one, a second click on the same target closes it, and a
    // click on another target moves the open panel there. The comparison uses the absolute value
    // because the tag may still be negated.
    if (!colorPanel_) {
        openColorPanel(edit);
    } else if (std::abs(editTag_) == edit) {
        closeColorPanel();
    } else {
        // The tag must be negated before the colour is set, since the panel's report arrives
        // inside setCurrentColor. Moving from well 3 to well 4 sets -4, the report turns it into
        // 4, and the next change is stored in color[1].
        editTag_ = -edit;
        const RGBColor start = colourOfEditTag(edit);
        colorPanel_->setCurrentColor(RGBColor2NSColor(&start));
        // A panel that already showed this colour reports nothing: nothing is left to ignore.
        if (editTag_ < 0) editTag_ = edit;
    }
}

void MyFColor::MenuAction(SInt32 itemTag) {
    if (itemTag < 1 || itemTag > SInt32(blendItems().size())) return;
    fc_.blendLevel = UInt8(itemTag - 1);
    showBlendText();
}

void MyFColor::showBlendText() {
    // The text comes back as a Pascal string: its length in byte 0 and its characters from byte 1.
    // 256 bytes hold the longest one possible.
    unsigned char text[256] = {};
    boardview::getBlendStr(short(fc_.blendLevel), text);
    setItemNSStr(window_.get(), 10, QString::fromUtf8(reinterpret_cast<const char*>(text + 1), text[0]));
}

// A tag that names no colour gives black rather than an index outside the array.
RGBColor MyFColor::colourOfEditTag(SInt32 tag) const {
    if (tag == kZoomColourEditTag) return zoomFrameRgb_;
    if (tag >= kFirstWell && tag <= kLastWell) return fc_.color[tag - kFirstWell];
    return RGBColor{0, 0, 0};
}

// The dialog is built on first use and then reused, hidden in between. panel_ keeps it, while
// colorPanel_ tells whether it is attached to a well.
void MyFColor::openColorPanel(SInt32 edit) {
    if (!panel_) {
        // A child of the window, so that the window's modal run leaves it usable.
        panel_ = new QColorDialog(window_.get());
        panel_->setOptions(QColorDialog::DontUseNativeDialog | QColorDialog::NoButtons);
        panel_->setObjectName("colorPanel");
        QObject::connect(panel_, &QColorDialog::currentColorChanged, window_.get(),
                         [this](const QColor& colour) { changeColor(colour); });
        // The panel's own close box detaches it.
        QObject::connect(panel_, &QDialog::finished, window_.get(), [this] { colorPanel_ = nullptr; });
    }
    editTag_ = -edit;
    colorPanel_ = panel_;
    const RGBColor start = colourOfEditTag(edit);
    panel_->setCurrentColor(RGBColor2NSColor(&start));
    if (editTag_ < 0) editTag_ = edit;
    panel_->adjustSize();
    const QRect frame = window_->frameGeometry();
    // QRect's right() and bottom() name the last pixel inside. With right() at 399 the panel
    // starts at 401, one pixel clear of the window; with bottom() at 499 and a panel 200 high it
    // starts at 300, so both end on the same line.
    panel_->move(frame.right() + 2, frame.bottom() + 1 - panel_->frameGeometry().height());
    panel_->show();
    panel_->raise();
}

void MyFColor::closeColorPanel() {
    QColorDialog* panel = colorPanel_;
    colorPanel_ = nullptr;
    if (panel) panel->hide();
}

// Changes count only while the panel is attached. A colour that cannot be converted returns before
// the tag is touched, so a starting report still awaited stays awaited.
void MyFColor::changeColor(const QColor& colour) {
    if (!colorPanel_) return;
    RGBColor rgb{};
    if (!NSColor2RGBColor(colour, &rgb)) return;
    if (editTag_ < 0) {
        // The report of the starting colour.
        editTag_ = -editTag_;
    } else if (editTag_ == kZoomColourEditTag) {
        zoomFrameRgb_ = rgb;
    } else if (editTag_ >= kFirstWell && editTag_ <= kLastWell) {
        fc_.color[editTag_ - kFirstWell] = rgb;
    }
    Draw();
}

void MyFColor::Draw() {
    const auto qt = [this](const RGBColor& c) { return RGBColor2NSColor(&c); };
    for (int tag = kFirstWell; tag <= kLastWell; ++tag) {
        auto* well = qobject_cast<QPushButton*>(searchTagID(window_.get(), tag));
        // An image without width or height could not be painted on.
        if (!well || well->width() <= 0 || well->height() <= 0) continue;
        const int w = well->width();
        const int h = well->height();
        QImage image(w, h, QImage::Format_ARGB32);
        image.fill(qt(fc_.color[tag - kFirstWell]));
        QPainter p(&image);
        if (tag == kZoomWell && gNowDZoom2 == 1) {
            // The width is w - w / 2 so that an odd well is covered to its edge: at 81 the half
            // starts at 40 and is 41 wide.
            p.fillRect(QRect(w / 2, 0, w - w / 2, h), qt(zoomFrameRgb_));
            QFont font = p.font();
            font.setPointSize(kZoomMarkPoints);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QPoint(w / 2 + 8, h / 2 + 5), QStringLiteral("x2"));
        }
        // The outline runs along the image's edge, so half of the pen falls outside and is cut
        // off. Doubling it leaves pensize pixels visible: size 3 draws with 6 and shows 3.
        p.setPen(QPen(Qt::black, 2.0 * fc_.pensize));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(0, 0, w, h));
        p.end();
        well->setIcon(QIcon(QPixmap::fromImage(image)));
        well->setIconSize(QSize(w, h));
    }
}

MyFColor* sharedMyFColor() {
    // Made once and kept for the run: at exit the toolkit may already be gone.
    static MyFColor* panel = nullptr;
    // Without an application nothing is made and the pointer stays null, so a later call tries
    // again.
    if (!panel && QGuiApplication::instance()) panel = new MyFColor();
    if (!panel) DebugPrintfWithTime("failed to load MyFColor nib");
    return panel;
}

int setMyFrameColor() {
    MyFColor* panel = sharedMyFColor();
    return panel ? panel->open_MyFColor() : 2;
}

} // namespace q7n::ui
