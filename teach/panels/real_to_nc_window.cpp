// The Real-to-NC window over the alignment model: the document view's entry lists are the model's
// state; every control acts on them and redraws.
#include "teach/panels/real_to_nc_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>

#include <algorithm>

#include "inspection/run_results.h"
#include "model/objects/board_display.h"
#include "model/objects/obj_lists.h"
#include "platform/log/debug_log.h"
#include "platform/system/user_defaults.h"
#include "teach/nc_data.h"
#include "ui/panels/modal_window.h"

namespace q7n::teach {
namespace {

constexpr const char* kShowOverlapKey = "Real2NC_ShowOverlap";
// The slider holds whole numbers only, so its range of 100 to 1000 stands for 0.1 to 1.0; the
// starting position 333 reads as 0.333.
constexpr int kSliderSteps = 1000; // slider positions per unit of its value

} // namespace

DocView::DocView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DocView"));
}

// Paints from the two lists alone, so whoever changes them has to call update(). The origin comes
// from the bounds of the cells, recomputed on every paint; NC points share that mapping and may
// fall outside the widget, which is sized from the cells.
void DocView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const RealToNCRect bounds = realToNCRectOfCells(mArray);
    // X runs from the right edge: left cancels out, leaving right - x. With bounds 100 to 500 and
    // scale 0.1, a cell at x 100 lands at 40 and one at x 500 at 0. Y keeps its direction.
    auto screen = [&](RealToNCPoint pt) {
        return QPointF((double(bounds.left) + bounds.right - pt.x - bounds.left) * viewScale,
                       (double(pt.y) - bounds.top) * viewScale);
    };
    p.setPen(QColor::fromRgbF(0.2f, 0.6f, 0.2f));
    for (const RealToNCCell& c : mArray) {
        const QPointF at = screen(c.pt);
        const double w = std::max(2.0, c.size.x * viewScale), h = std::max(2.0, c.size.y * viewScale);
        p.fillRect(QRectF(at.x() - w / 2, at.y() - h / 2, w, h), QColor::fromRgbF(0.8f, 1.0f, 0.8f));
    }
    p.setPen(Qt::blue);
    for (const RealToNCPoint2& n : mNCArray) p.drawEllipse(screen(n.pt), 2, 2);
}

Real2NC* Real2NC::getSharedController() {
    static Real2NC* shared = new Real2NC();
    return shared;
}

Real2NC::Real2NC() {
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load Real2NC nib");
        return;
    }
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(QStringLiteral("Real2NC"));
    window->resize(700, 560);
    scroll_ = new QScrollArea(window);
    scroll_->setGeometry(10, 10, 680, 440);
    // Made without a parent because setWidget below hands ownership to the scroll area.
    doc_ = new DocView(nullptr);
    doc_->resize(660, 420);
    scroll_->setWidget(doc_);
    slider_ = new QSlider(Qt::Horizontal, window);
    slider_->setGeometry(10, 460, 200, 20);
    slider_->setRange(kSliderSteps / 10, kSliderSteps);
    slider_->setValue(kSliderSteps / 3);
    slider_->setProperty("tag", 3);
    QObject::connect(slider_, &QSlider::valueChanged, window, [this] { myAction(3); });
    struct Button {
        int tag;
        const char* title;
        QRect frame;
    } buttons[] = {{4, "Read NC", {220, 456, 90, 26}},  {5, "Mirror X", {315, 456, 80, 26}},
                   {6, "Mirror Y", {400, 456, 80, 26}}, {7, "Turn 90", {485, 456, 80, 26}},
                   {2, "Cancel", {500, 520, 90, 28}},   {1, "OK", {600, 520, 90, 28}}};
    for (const Button& b : buttons) {
        auto* button = new QPushButton(QString::fromLatin1(b.title), window);
        button->setGeometry(b.frame);
        button->setProperty("tag", b.tag);
        QObject::connect(button, &QPushButton::clicked, window, [this, tag = b.tag] { myAction(tag); });
        if (b.tag == 1) ok_ = button;
    }
    struct Box {
        int tag;
        const char* title;
        QCheckBox** box;
        QRect frame;
    } boxes[] = {{9, "Convert", &convert_, {10, 490, 120, 20}},
                 {10, "Mesh", &mesh_, {140, 490, 120, 20}},
                 {11, "Show overlap", &overlap_, {270, 490, 160, 20}}};
    for (const Box& b : boxes) {
        auto* box = new QCheckBox(QString::fromLatin1(b.title), window);
        box->setGeometry(b.frame);
        box->setProperty("tag", b.tag);
        // clicked comes from the operator, not from setChecked, so the resets in Real2NC_Win do
        // not run these actions.
        QObject::connect(box, &QCheckBox::clicked, window, [this, tag = b.tag] { myAction(tag); });
        *b.box = box;
    }
    window_ = window;
}

QWidget* Real2NC::control(int tag) const {
    if (!window_) return nullptr;
    for (QWidget* w : window_->findChildren<QWidget*>())
        if (w->property("tag").isValid() && w->property("tag").toInt() == tag) return w;
    return nullptr;
}

void Real2NC::Real2NC_Resist(OBJ** obj) {
    if (!doc_ || !obj) return;
    doc_->mArray.push_back(realToNCEntry(obj));
}

int Real2NC::Real2NC_Win(int mode) {
    if (!window_) return 0;
    ok_->setEnabled(false);
    convert_->setChecked(false);
    mesh_->setChecked(false);
    const bool showOverlap = getUserDefaultsValue(kShowOverlapKey) != 0;
    overlap_->setChecked(showOverlap);
    doc_->NCOffset = RealToNCPoint{};
    doc_->meshMode = false;
    doc_->convertMode = false;
    if (!showOverlap) rejectChildTortoise(doc_->mArray);
    // Sorted after any entries have been dropped; the stable sort leaves cells of equal cellID in
    // the order they were registered.
    std::stable_sort(doc_->mArray.begin(), doc_->mArray.end(),
                     [](const RealToNCCell& a, const RealToNCCell& b) { return a.cellID < b.cellID; });
    // Run by hand, since the view must be sized for the new cells even when the slider has not
    // moved.
    myAction(3);
    convert_->setEnabled(!doc_->mNCArray.empty());
    mesh_->setEnabled(!doc_->mNCArray.empty());
    window_->show();
    window_->raise();
    // With no loop started, the window stays open after the return, and OK or Cancel do their
    // whole work in endOf_Read2NC.
    if (mode == 0) return 0;
    return ui::runModalWindow(*window_, loop_);
}

// Replaces the points read before; the coordinates are copied as floats, so the caller may dispose
// of the handle right after.
void Real2NC::readNCRecords(Handle records) {
    doc_->mNCArray.clear();
    for (long i = 0; i < ncRecordCount(records); ++i) {
        RealToNCPoint2 p;
        p.pt = RealToNCPoint{float(ncRecord(records, i)->x), float(ncRecord(records, i)->y)};
        doc_->mNCArray.push_back(p);
    }
    convert_->setEnabled(true);
    mesh_->setEnabled(true);
    doc_->update();
}

void Real2NC::myAction(int tag) {
    switch (tag) {
    case 1:
        // The work is done before the loop is left, so a modal caller finds the corrections
        // applied and the lists empty. loop_ is tested because a window opened with mode 0 runs
        // without one.
        endOf_Read2NC(1);
        if (loop_) loop_->exit(1);
        break;
    case 2:
        endOf_Read2NC(2);
        if (loop_) loop_->exit(2);
        break;
    case 3: {
        const double requested = realToNCViewScale(double(slider_->value()) / kSliderSteps);
        const RealToNCRect bounds = realToNCRectOfCells(doc_->mArray);
        doc_->viewScale =
            realToNCShownScale(requested, scroll_->viewport()->width(), scroll_->viewport()->height(),
                               bounds.right - bounds.left, bounds.bottom - bounds.top);
        doc_->resize(std::max(1, int((bounds.right - bounds.left) * doc_->viewScale)),
                     std::max(1, int((bounds.bottom - bounds.top) * doc_->viewScale)));
        doc_->update();
        break;
    }
    case 4: {
        // Two handles are held: text until the end, records only while its points are copied.
        // records is sized from the step count first, and a failed allocation skips the reading
        // but still disposes of text.
        Handle text = getNCFile(nullptr);
        if (!text) break;
        Handle records = NewHandleClear(Size(countNCStep(text)) * Size(kNCFormatSize));
        if (records) {
            makeNCdata(text, records, 0);
            readNCRecords(records);
            DisposeHandle(records);
        }
        DisposeHandle(text);
        break;
    }
    case 5:
    case 6:
    case 7:
        realToNCTransform(doc_->mNCArray, tag == 6, tag == 5, tag == 7, false);
        doc_->update();
        break;
    case 9:
        doc_->convertMode = convert_->isChecked();
        // Corrections are computed from both lists as they stand at this click. OK follows the
        // box, so it can be pressed only while convert is ticked.
        if (doc_->convertMode) p2_offset_NewPt_vs_NC(doc_->mArray, doc_->mNCArray, doc_->NCOffset);
        ok_->setEnabled(convert_->isChecked());
        doc_->update();
        break;
    case 10:
        doc_->meshMode = mesh_->isChecked();
        doc_->update();
        break;
    case 11:
        // Only stored: the cells already listed stay, and the next Real2NC_Win reads the value
        // when it decides whether to call rejectChildTortoise.
        setUserDefaultsValue(kShowOverlapKey, overlap_->isChecked() ? 1 : 0);
        break;
    default:
        break;
    }
}

void Real2NC::endOf_Read2NC(int code) {
    // Must come before the clearing, as the corrections sit in mArray. Any other code drops them,
    // and both ways leave empty lists for the next registration.
    if (code == 1) realToNCApply(doc_->mArray);
    doc_->mArray.clear();
    doc_->mNCArray.clear();
    if (window_) window_->hide();
    model::boardDisplay::updateMap();
}

void real2NC_Resist_all() {
    ClearOffsets();
    Real2NC* r = Real2NC::getSharedController();
    // The whole object list is registered before the window opens, because Real2NC_Win filters and
    // sorts the cells once, at its start.
    for (OBJ** o = getHeadObj(); o; o = obj::next(o)) r->Real2NC_Resist(o);
    r->Real2NC_Win(0);
}

} // namespace q7n::teach
