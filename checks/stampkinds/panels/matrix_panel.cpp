// The Matrix setting panel and its map. Invariants: table_ holds the neighbour table of myoh_
// while the panel runs and is empty otherwise; isIgnoreChange_ is set while the panel itself puts
// values into the controls; the record is written only by OK.
#include "checks/stampkinds/panels/matrix_panel.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

#include "model/objects/matrix_fields.h"
#include "model/objects/obj_lists.h"
#include "model/objects/undo.h"
#include "model/stamps/pack_links_impl.h"
#include "model/stamps/stamp_store.h"
#include "model/stamps/stamp_users.h"
#include "platform/log/debug_log.h"
#include "ui/panels/modal_window.h"

namespace q7n::stampkinds {

namespace {

namespace mx = q7n::obj::matrix;

// Edits the six matrix fields of one object in a modal window and draws the object's neighbour
// table as a map. A run starts in open_Matrix_Win, which builds table_, loads the record into
// model_, fills the controls and then waits in the modal loop. The controls write their changes to
// model_, and a changed length also redraws the map. The buttons and the close box end the loop
// with a code, and only code 1 makes storeOK write model_ to the record and on to the stamp's
// other objects. The view holds a pointer to table_, so both must change together.
constexpr int kMatrixIdleMillis = 100;
constexpr double kMatrixHundredths = 100.0;
// The map: the erased bounds' and the grey area's insets, the circles' size, the text's size and
// the room a distance needs beside its own width.
constexpr double kMatrixEraseInset = 8;
constexpr double kMatrixAreaInset = 16;
constexpr double kMatrixCircle = 6;
constexpr double kMatrixFontPoints = 9;
constexpr double kMatrixTextRoom = 8;

constexpr const char* kColumnNKey = "columnN";
constexpr const char* kRowNKey = "rowN";
constexpr const char* kColumnPichKey = "columnPich";
constexpr const char* kRowPichKey = "rowPich";
constexpr const char* kColumnLimitKey = "columnLimit";
constexpr const char* kRowLimitKey = "rowLimit";
constexpr const char* kCountKey = "count";

// A length field: its tag, key and place in the record.
struct MatrixLength {
    SInt32 tag;
    const char* key;
    std::size_t offset;
};
// This table drives the loading, storing, copying and the building of the fields, so a length
// added here takes part in all of them. The map still names its four keys itself in showMap.
constexpr MatrixLength kMatrixLengths[] = {
    {kMatrixTagColumnPich, kColumnPichKey, mx::kColumnPich},
    {kMatrixTagRowPich, kRowPichKey, mx::kRowPich},
    {kMatrixTagColumnLimit, kColumnLimitKey, mx::kColumnLimit},
    {kMatrixTagRowLimit, kRowLimitKey, mx::kRowLimit},
};
struct MatrixCount {
    SInt32 tag;
    const char* key;
    std::size_t offset;
};
constexpr MatrixCount kMatrixCounts[] = {
    {kMatrixTagColumnN, kColumnNKey, mx::kColumnN},
    {kMatrixTagRowN, kRowNKey, mx::kRowN},
};

// A stored board length from millimetres: to the nearest unit (1.15 typed is 114.999... in binary
// and must be stored as 115), kept inside the field.
SInt16 matrixUnits(double mm) {
    // Clamping comes before the cast, so 400 mm gives 40000 and is stored as 32767 instead of
    // wrapping to a negative length.
    const double r = std::round(mm * kMatrixHundredths);
    constexpr double lo = std::numeric_limits<SInt16>::min(), hi = std::numeric_limits<SInt16>::max();
    return SInt16(r < lo ? lo : r > hi ? hi : r);
}

// Rounds and clamps to a signed byte before the cast: 200 becomes 127, where a bare cast would
// give -56.
SInt8 matrixCount(double n) {
    const double r = std::round(n);
    return SInt8(r < -128 ? -128 : r > 127 ? 127 : r);
}

// The fields OK hands to the other objects of the stamp.
void copyMatrixFields(OBJ** from, OBJ** to) {
    // Copies the stored integers as they are, so the receiving objects get exactly the same units
    // without a second rounding through millimetres.
    for (const MatrixLength& l : kMatrixLengths)
        obj::set<SInt16>(to, l.offset, obj::get<SInt16>(from, l.offset));
    for (const MatrixCount& c : kMatrixCounts) obj::set<SInt8>(to, c.offset, obj::get<SInt8>(from, c.offset));
}

// The inspected test comes first, so an NG flag on an object that has not been judged still gives
// black.
QColor verdictColour(OBJ** o) {
    if (!o || !*o || (**o).inspected == 0) return Qt::black;
    return ((**o).flags & kObjFlagNG) ? Qt::red : Qt::blue;
}

} // namespace

// ---- The model ----------------------------------------------------------------------------------

void MatrixModel::fromObject(OBJ** o, long count) {
    // An empty handle leaves the values of the previous load in the model.
    if (!o || !*o) return;
    for (const MatrixCount& c : kMatrixCounts) set(c.key, obj::get<SInt8>(o, c.offset));
    for (const MatrixLength& l : kMatrixLengths)
        set(l.key, obj::get<SInt16>(o, l.offset) / kMatrixHundredths);
    set(kCountKey, double(count));
}

void MatrixModel::toObject(OBJ** o) const {
    if (!o || !*o) return;
    for (const MatrixCount& c : kMatrixCounts) obj::set<SInt8>(o, c.offset, matrixCount(number(c.key)));
    for (const MatrixLength& l : kMatrixLengths) obj::set<SInt16>(o, l.offset, matrixUnits(number(l.key)));
}

// ---- The map ------------------------------------------------------------------------------------

MatrixImageView::MatrixImageView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(320, 240);
}

// Only the pointer is kept, so the caller's table must stay at its address. Pitches and limits are
// in board units, like the entries' coordinates. update() queues a repaint and draws nothing yet.
void MatrixImageView::setTable(const MatrixTable* table, double columnPich, double columnLimit,
                               double rowPich, double rowLimit) {
    table_ = table;
    columnPich_ = columnPich, columnLimit_ = columnLimit, rowPich_ = rowPich, rowLimit_ = rowLimit;
    update();
}

void MatrixImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF bounds = QRectF(rect());
    p.fillRect(bounds.adjusted(kMatrixEraseInset, kMatrixEraseInset, -kMatrixEraseInset, -kMatrixEraseInset),
               Qt::white);
    // A missing table and an emptied one both end here with the white ground, before the fit is
    // computed from entries.
    if (!table_ || table_->entries.empty()) return;
    const QRectF area =
        bounds.adjusted(kMatrixAreaInset, kMatrixAreaInset, -kMatrixAreaInset, -kMatrixAreaInset);
    const MatrixMapFit fit = matrixMapFit(*table_, area.left(), area.top(), area.width(), area.height());
    p.fillRect(QRectF(fit.left, fit.top, fit.width, fit.height), Qt::lightGray);
    QFont font = p.font();
    font.setPointSizeF(kMatrixFontPoints);
    p.setFont(font);
    const QFontMetricsF metrics(font);

    const auto& e = table_->entries;
    for (const MatrixEntry& m : e) {
        const MatrixMapPoint at = matrixMapPoint(*table_, fit, m.mx, m.my);
        p.setPen(verdictColour(m.obj));
        p.drawEllipse(QPointF(at.x, at.y), kMatrixCircle / 2, kMatrixCircle / 2);
        // Each link is drawn once, from its left-hand or upper element.
        for (int k : {2, 3}) {
            // Slots 2 and 3 hold the right-hand and the lower neighbour as indices into entries. A
            // negative or too large index means that there is no link to draw.
            const SInt32 other = m.neighbour[std::size_t(k)];
            if (other < 0 || std::size_t(other) >= e.size()) continue;
            const MatrixEntry& n = e[std::size_t(other)];
            const MatrixMapPoint to = matrixMapPoint(*table_, fit, n.mx, n.my);
            const bool across = k == 2;
            // The verdict uses the difference along one axis, while the text shows the stored
            // distance. With x at 100 and 220 the delta is 120; against a pitch of 115 and a limit
            // of 3 it misses by 5, so the link is red.
            const double delta = across ? double(n.mx) - double(m.mx) : double(n.my) - double(m.my);
            const bool outside = across ? matrixLinkOutside(delta, columnPich_, columnLimit_)
                                        : matrixLinkOutside(delta, rowPich_, rowLimit_);
            const QColor colour = outside ? Qt::red : Qt::black;
            p.setPen(colour);
            p.drawLine(QPointF(at.x, at.y), QPointF(to.x, to.y));
            const QString text =
                QString::asprintf("%0.2f", double(m.distance[std::size_t(k)]) / kMatrixHundredths);
            const QSizeF size = metrics.size(Qt::TextSingleLine, text);
            const double extent = across ? std::fabs(to.x - at.x) : std::fabs(to.y - at.y);
            // The line stays and only its text is dropped when the link is too short: a text 30
            // wide needs an extent above 38.
            if (size.width() + kMatrixTextRoom >= extent) continue;
            const QRectF box(
                QPointF((at.x + to.x) / 2 - size.width() / 2, (at.y + to.y) / 2 - size.height() / 2), size);
            // Painted after the line, to blank its middle behind the text.
            p.fillRect(box, Qt::white);
            p.drawText(box, Qt::AlignCenter, text);
        }
    }
}

// ---- The panel ----------------------------------------------------------------------------------

Matrix::Matrix() : Matrix(QApplication::instance() != nullptr) {}

// Qt cannot create widgets without an application object. mWindow then stays null, and
// open_Matrix_Win answers 0.
Matrix::Matrix(bool canMakeWindow) {
    if (canMakeWindow)
        build();
    else
        DebugPrintfWithTime("failed to load Matrix nib");
}

// The window owns the view and the controls, so they go with it, as do the connections made with
// it as context, whose lambdas hold this.
Matrix::~Matrix() {
    delete mWindow;
}

void Matrix::build() {
    auto* w = new ui::CloseBoxDialog();
    mWindow = w;
    w->setObjectName(QStringLiteral("Matrix"));
    w->setWindowTitle(QString::fromLatin1(kMatrixTitle));
    w->setWindowFlag(Qt::WindowStaysOnTopHint);
    w->closeBox = [this] { windowShouldClose(); };
    auto* layout = new QHBoxLayout(w);
    mView = new MatrixImageView(w);
    mView->setProperty("tag", kMatrixTagMap);
    layout->addWidget(mView, 1);
    auto* side = new QVBoxLayout;
    layout->addLayout(side);
    auto* form = new QFormLayout;
    side->addLayout(form);

    for (const MatrixCount& c : kMatrixCounts) {
        auto* box = new QSpinBox(w);
        box->setProperty("tag", c.tag);
        box->setObjectName(QString::fromLatin1(c.key));
        // The upper half of the stored signed byte, without negative counts.
        box->setRange(0, 127);
        // With tracking off, typing 12 reports 12 once editing ends and not 1 on the way.
        box->setKeyboardTracking(false);
        form->addRow(QString::fromLatin1(c.key), box);
        // The captured key points to a string literal, so it outlives this function. No redraw
        // follows, since the map uses pitches and limits but no counts.
        QObject::connect(box, &QSpinBox::valueChanged, w, [this, key = c.key](int v) {
            if (!isIgnoreChange_) model_.set(key, v);
        });
    }
    for (const MatrixLength& l : kMatrixLengths) {
        auto* box = new QDoubleSpinBox(w);
        box->setProperty("tag", l.tag);
        box->setObjectName(QString::fromLatin1(l.key));
        box->setDecimals(2);
        // The limits of a 16-bit field in hundredths: -32768 / 100 and 32767 / 100.
        box->setRange(-327.68, 327.67);
        box->setSingleStep(0.01);
        box->setKeyboardTracking(false);
        form->addRow(QString::fromLatin1(l.key), box);
        QObject::connect(box, &QDoubleSpinBox::valueChanged, w, [this, key = l.key](double v) {
            // Leaving here also saves a redraw for each field while showValues fills them; it
            // redraws once at its end.
            if (isIgnoreChange_) return;
            model_.set(key, v);
            showMap();
        });
    }
    auto* count = new QLabel(w);
    count->setProperty("tag", kMatrixTagCount);
    // showValues finds the label by this name.
    count->setObjectName(QString::fromLatin1(kCountKey));
    form->addRow(QString::fromLatin1(kCountKey), count);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ui::taggedButton(w, kMatrixTagCancel, "Cancel"));
    buttons->addWidget(ui::taggedButton(w, kMatrixTagOK, "OK"));
    side->addStretch();
    side->addLayout(buttons);
    // Has to follow the creation of the buttons, since it looks them up among the window's
    // children.
    for (auto* b : w->findChildren<QPushButton*>()) {
        const int tag = ui::tagOf(b);
        QObject::connect(b, &QPushButton::clicked, w, [this, tag] { myAction(tag); });
    }
}

void Matrix::showMap() {
    if (!mView) return;
    // The map compares the links with the pitches and limits shown, in board units.
    auto units = [this](const char* key) { return model_.number(key) * kMatrixHundredths; };
    mView->setTable(&table_, units(kColumnPichKey), units(kColumnLimitKey), units(kRowPichKey),
                    units(kRowLimitKey));
}

void Matrix::showValues() {
    if (!mWindow) return;
    // setValue emits valueChanged, and without the flag the controls' clamped values would flow
    // back into model_.
    isIgnoreChange_ = true;
    // QDoubleSpinBox does not derive from QSpinBox, so this loop meets just the counts. Each box's
    // object name is its key in the model.
    for (auto* box : mWindow->findChildren<QSpinBox*>())
        box->setValue(int(model_.number(box->objectName().toLatin1().constData())));
    ui::showNumbersInFields(mWindow, model_);
    if (auto* count = mWindow->findChild<QLabel*>(QString::fromLatin1(kCountKey)))
        count->setText(QString::number(long(model_.number(kCountKey))));
    isIgnoreChange_ = false;
    showMap();
}

void Matrix::matrix_objs() {
    // Assigns into the same member, so the pointer held by the view stays valid. myoh_ must be set
    // before the call.
    table_ = matrixTableFor(myoh_);
    showMap();
}

bool Matrix::windowShouldClose() {
    endModal(2);
    return true;
}

void Matrix::endModal(int code) {
    // Without a running loop there is nothing to end, and the call has no effect.
    if (loop_) loop_->exit(code);
}

void Matrix::myAction(SInt32 tag) {
    if (tag == kMatrixTagOK) endModal(1);
    if (tag == kMatrixTagCancel) endModal(2);
}

int Matrix::open_Matrix_Win(OBJ** o) {
    // A set loop_ means that a run is already open; a nested call is refused with 0 and leaves
    // that run alone.
    if (!mWindow || !o || !*o || loop_) return 0;
    QString title = QString::fromLatin1(kMatrixTitle);
    // The default title remains when the object has no stamp, the stamp is not found or its name
    // is empty.
    if ((**o).stampNo != 0)
        if (OBJ** stamp = getShapeObj2((**o).stampNo)) {
            const std::string_view name = pack::stampNameText(stamp);
            if (!name.empty()) title = QString::fromUtf8(name.data(), qsizetype(name.size()));
        }
    mWindow->setWindowTitle(title);
    myoh_ = o;
    // Comes before fromObject, which needs the size of the new table. The pitches passed to the
    // view here are still those of the last run; showValues replaces them before a queued repaint
    // can run.
    matrix_objs();
    model_.fromObject(o, long(table_.entries.size()));
    showValues();
    gHitObj = nullptr;

    const int code = ui::runModalWindow(*mWindow, loop_, kMatrixIdleMillis, [this] {
        mWindow->raise();
        mWindow->activateWindow();
    });
    // Every code other than 1 counts as Cancel, however the loop ended.
    const int result = code == 1 ? 1 : 2;
    // Needs myoh_, so it must run before the handle is cleared below.
    if (result == 1) storeOK();
    // The entries hold object handles that paintEvent reads for the colours. Emptying the table
    // keeps a later repaint from following them, while the view's pointer stays good.
    table_ = MatrixTable{};
    showMap();
    mWindow->hide();
    myoh_ = nullptr;
    return result;
}

void Matrix::storeOK() {
    OBJ** o = myoh_;
    // Written first, so the other objects receive the rounded and clamped values from this record.
    model_.toObject(o);
    const SInt16 number = (**o).stampNo;
    // Number 0 means no stamp, and then this record alone changes.
    if (number != 0)
        stamps::forEachStampUser(number, {kSideA, kSideB, kSideStamp}, [&](OBJ** x, long, bool) {
            if (x != o) copyMatrixFields(o, x);
        });
    // Raised on every OK, even when no value differs.
    ++upeddata;
}

} // namespace q7n::stampkinds

// Returns 0 as well for an empty handle or while a run is already open.
short Open_Matrix_Win(OBJ** obj) {
    using q7n::stampkinds::Matrix;
    Matrix* panel = Matrix::defaultObject();
    return short(panel ? panel->open_Matrix_Win(obj) : 0);
}
