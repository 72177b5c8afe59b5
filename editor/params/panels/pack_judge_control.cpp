// The pack judgement panel: one modal window per pack, applied whichever way it ends.
#include "editor/params/panels/pack_judge_control.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "camera/doal_lighting.h"
#include "camera/doal_worlds.h"
#include "checks/measure/angle_check.h"
#include "checks/measure/angle_link.h"
#include "checks/measure/panels/pack_sheets.h"
#include "editor/boardview/editor_dispatch.h"
#include "editor/boardview/exten_buttons.h"
#include "editor/boardview/frame_colors.h"
#include "editor/boardview/frame_shapes.h"
#include "editor/boardview/obj_hit_test.h"
#include "editor/boardview/obj_selection.h"
#include "editor/boardview/take_pictures.h"
#include "editor/params/same_filter_all.h"
#include "files/stamp_identity.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/formats/bitmap_worlds.h"
#include "imaging/formats/png_pictures.h"
#include "imaging/quartz/quartz_drawing.h"
#include "model/objects/angle_fields.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_lists.h"
#include "model/objects/obj_pictures.h"
#include "model/objects/undo.h"
#include "model/objects/universal_handle.h"
#include "model/settings/prefers.h"
#include "model/stamps/obj_offsets.h"
#include "model/stamps/pack_editing.h"
#include "model/stamps/pack_judge.h"
#include "model/stamps/pack_record.h"
#include "model/stamps/stamp_copy.h"
#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_store.h"
#include "model/turns/pict_turns.h"
#include "platform/base/pascal_strings.h"
#include "platform/cocoa/small_controls.h"
#include "platform/geometry/rotation.h"
#include "platform/log/debug_log.h"
#include "platform/qd/copy_bits.h"
#include "platform/qd/view_ports.h"
#include "platform/resources/resources.h"
#include "platform/system/alert_hook.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/toolbox/sound.h"
#include "platform/toolbox/string_wrappers.h"
#include "platform/ui/alerts.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/input_panels.h"
#include "ui/qt_images.h"

namespace q7n::params {

namespace pj = packjudge;
namespace ang = obj::angle;

namespace {

// The one panel, set by its constructor and cleared by its destructor. The member view reaches the
// panel through it while painting and on mouse clicks, so it has to be tested for null there.
PackJudgeControl* gPackPanel = nullptr;

// The pack picture's margin around the pack rectangle.
constexpr int kPictureMargin = 16;
// The first two table columns hold the row number and the stamp name. Matrix column 3 therefore
// stands in table column 5, and the "or" column follows the last matrix column.
constexpr int kMatrixFirstColumn = 2;
// The delete cursor must have shown this long before a picture may go.
constexpr auto kDeleteDelay = std::chrono::milliseconds(500);
constexpr int kLabelSide = 18;
// The board view's frame colours a member is drawn in.
constexpr short kFrameNG = 1;
constexpr short kFrameCurrentField = 2;
constexpr short kFrameZoom = 4;
// Byte 219: set while a member is edited in its pack's place.
constexpr std::size_t kObjPackEditByte = 219;
// Set by editObjectFilter_PackInObj just before the filter editor runs and cleared as soon as it
// returns.
constexpr UInt8 kPackEditBit = 0x2;
// Marks read from a picture's reserved byte. They are independent bits: getPackInObjImage frames a
// picture red for the first, blue for the second and magenta for both, and deletePictureAll
// refuses a locked one.
constexpr UInt8 kPictureMarkNG = 0x1;
constexpr UInt8 kPictureMarkLocked = 0x2;
// The error list's text of a full stamp (formatted with the stamp's limit).
constexpr short kPictureMessageList = 128;
constexpr short kFullStampMessage = 23;
constexpr short kLockedPictureMessage = 75;
// The question list's confirmation before a picture leaves the stamp.
constexpr short kQuestionList = 129;
constexpr short kDeletePictureQuestion = 83;

// The panel window: the close box ends the run like any button (the edits are applied).
class PackJudgeWindow : public QWidget {
public:
    std::function<void()> onClose;

protected:
    // Ignoring the event keeps Qt from closing the window itself. The callback only ends the event
    // loop; openMyVuzo then applies the edits and hides the window in its own order.
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        if (onClose) onClose();
    }
};

// The localised text of a key, the key itself when the strings have none.
QString localized(const char* key) {
    return QString::fromStdString(res::localizedString(key).value_or(key));
}

bool isPack(OBJ** o) {
    return o && *o && (**o).kind == kKindPACK;
}

void logOperation(const char* line) {
    OutputOperationLog("%s", line);
}

// Kinds whose filter a member may have edited from the panel.
bool filterKind(SInt16 kind) {
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 5:
    case 7:
    case 8:
    case 15:
    case 16:
    case 17:
    case 19:
    case 25:
    case 27:
    case 30:
    case 128:
    case 129:
    case 132:
    case 133:
    case 204:
    case 205:
    case 207:
    case 208:
        return true;
    default:
        return false;
    }
}

// The tag is stored as a dynamic Qt property. HeightSetting finds its edit fields again by this
// value.
void setTag(QWidget* w, int tag) {
    w->setProperty("tag", tag);
}

const BitMap* bitsOf(GWorldPtr w) {
    return reinterpret_cast<const BitMap*>(*GetGWorldPixMap(w));
}

// Copies the board picture around a pack into a new 32-bit world, which the caller must dispose.
// The pack rectangle is grown by the margin on each side, so a pack of 100 by 60 gives a world of
// 132 by 92. Index -1 stands for the whole pack, any other index for one member and its lighting.
// Null comes back without a pack or when the world cannot be made.
GWorldPtr packPictureWorld(OBJ** pack, int index) {
    if (!pack || !*pack) return nullptr;
    Rect r = (**pack).rect;
    InsetRect(&r, -kPictureMargin, -kPictureMargin);
    Rect bounds{0, 0, SInt16(r.bottom - r.top), SInt16(r.right - r.left)};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || !world) return nullptr;
    UInt8 lighting = 0;
    if (SymbolObjUni** rec = pack::record(pack)) {
        for (long i = 0; i < pack::packEntries(rec); ++i) {
            OBJ** child = pack::instance(rec, i);
            if (!child) continue;
            if (index == -1)
                lighting = std::max(lighting, (**child).worldNo);
            else if (i == index)
                lighting = (**child).worldNo;
        }
    }
    // For the whole pack, the highest lighting number among the members is switched to, then world
    // 0 again, and the picture is read from world 0. For a single member no switch is made and the
    // world of its own lighting is read as it is.
    if (index == -1) {
        SwitchWorld(lighting);
        SwitchWorld(UInt8(0));
        lighting = 0;
    }
    // If there is no source world, the new world is still returned, with nothing copied into it.
    if (GWorldPtr source = GetTargetWorld(lighting, 1)) {
        const BitMap* from = bitsOf(source);
        const BitMap* to = bitsOf(world);
        QDCopyBits(from, to, &r, &bounds, srcCopy, nullptr);
    }
    return world;
}

// The message of a stamp that holds all the pictures it can.
std::string fullStampMessage() {
    Str255 format{};
    GetIndString(format, kPictureMessageList, kFullStampMessage);
    std::string f = fromPascal(format);
    // The resource may lack the string; this text then serves as the format. Either way the number
    // filled in is kPackPictureColumns.
    if (f.empty()) f = "An object can hold no more than %d pictures.";
    char text[256];
    std::snprintf(text, sizeof text, f.c_str(), kPackPictureColumns);
    return text;
}

// The world is not disposed here; that stays with the caller. A null world gives a null image,
// which callers test with isNull().
QImage worldImage(GWorldPtr world) {
    if (!world) return {};
    return ui::qImageOfNSImage(GWorldToNSImage(world));
}

} // namespace

// ---- The member view --------------------------------------------------------------------------

PackMemberView::PackMemberView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(80, 80);
}

void PackMemberView::setImage(const QImage& image) {
    image_ = image;
    update();
}

// Searched from the last label to the first, because later labels are painted over earlier ones
// and the one on top should take the click. Labels that were not painted are null rectangles and
// are passed over; -1 means no label was hit.
int PackMemberView::labelAt(const QPointF& p) const {
    for (int i = int(labels_.size()) - 1; i >= 0; --i)
        if (!labels_[std::size_t(i)].isNull() && labels_[std::size_t(i)].contains(p)) return i;
    return -1;
}

namespace {

// A member's offset from the pack's centre as the pack lies turned, scaled into the drawing.
QPointF turnedOffset(SymbolObjUni** rec, long i, short angle, double sx, double sy) {
    // The vertical part comes first in DoublePoint. The offset is turned in the pack's own units
    // and scaled afterwards, since the two axes have separate scale factors.
    DoublePoint p{pack::offsetY(rec, i), pack::offsetX(rec, i)};
    fRollPoint(0, 0, angle, &p);
    return {p.h * sx, p.v * sy};
}

// A member's frame in the board view's own drawing: an IC-type child as a plain rectangle, without its
// search margins, result mark or remembered points, which belong to the board and not to this
// picture. Whatever the drawing clears comes back.
void drawMemberFrame(GWorldPtr world, OBJ** child, const Rect& r) {
    // These three values are saved because the drawing call reads them from the object itself.
    // They are written back right after the drawing, so the member looks untouched to the board.
    const UInt16 margins = (**child).searchMargins;
    const UInt32 marginFlag = (**child).flags & UInt32(kObjFlagSearchMargin182);
    const UInt8 inspected = (**child).inspected;
    (**child).searchMargins = 0;
    (**child).flags &= ~UInt32(kObjFlagSearchMargin182);
    if ((**child).kind == kKindSOLD) (**child).inspected = 0;
    disposePointMemHandle(child);
    const short kind = (**child).kind == kKindICType ? short(kKindRECT) : (**child).kind;
    // NG wins over zoomed: a member with both flags is drawn in the NG colour, and one with
    // neither in the current field's colour.
    boardview::frameColor(((**child).flags & kObjFlagNG)       ? kFrameNG
                          : ((**child).flags & kObjFlagZoomed) ? kFrameZoom
                                                               : kFrameCurrentField);
    boardview::DrawObjFrame(world, child, kind, r, 1, 0, 0, 0);
    (**child).searchMargins = margins;
    (**child).flags |= marginFlag;
    (**child).inspected = inspected;
}

} // namespace

// Paints the picture, the member frames, the angle inset and the numbered labels, in that order,
// so the labels lie on top. It also rebuilds labels_ and frames_, which means that hit testing
// matches what was last painted.
void PackMemberView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    labels_.assign(std::size_t(pj::kMatrixRows), QRectF());
    frames_.clear();
    // Leaving here keeps labels_ filled with null rectangles, so clicks on an empty or very narrow
    // view hit nothing.
    if (image_.isNull() || width() < 48) return;
    const QRectF area = QRectF(rect()).adjusted(8, 8, -8, -8);
    // The picture is fitted into the view less 8 pixels a side and centred. In a view of 216 by
    // 216, a picture of 400 by 200 is drawn 200 by 100, which makes both scale factors 0.5.
    QSizeF size = QSizeF(image_.size()).scaled(area.size(), Qt::KeepAspectRatio);
    const QRectF drawn(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2,
                       size.width(), size.height());
    painter.drawImage(drawn, image_);
    PackJudgeControl* panel = PackJudgeControl::getSharedController();
    OBJ** packObj = panel ? panel->myParam() : nullptr;
    SymbolObjUni** rec = pack::record(packObj);
    if (!rec) return;
    const double sx = drawn.width() / image_.width();
    const double sy = drawn.height() / image_.height();
    const int selected = panel->selectedMember();
    const long count = pack::packEntries(rec);
    const short angle = rollFlag2Angle((**packObj).rollFlag);
    // The picture has the same margin on all sides of the pack, so its centre is also the pack's
    // centre, from which the member offsets count.
    const QPointF centre = drawn.center();
    frames_.assign(std::size_t(std::max(0L, count)), QRect());

    // The frames are the board view's own, drawn into a clear world laid over the picture.
    const Rect bounds{0, 0, SInt16(height()), SInt16(width())};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) == noErr && world) {
        {
            // The inner block ends this object's life before the world is painted into the view
            // and disposed.
            const qd::SavedGWorld keep(world);
            PixMapHandle pm = GetGWorldPixMap(world);
            // Zeroed pixels are fully transparent, so the picture painted before shows through
            // wherever no frame is drawn.
            std::memset(GetPixBaseAddr(pm), 0, std::size_t(GetPixRowBytes(pm)) * std::size_t(height()));
            boardview::framePensize();
            for (long i = 0; i < count; ++i) {
                OBJ** child = pack::instance(rec, i);
                if (!child) continue;
                const Rect cr = (**child).rect;
                double w = (cr.right - cr.left) * sx, h = (cr.bottom - cr.top) * sy;
                // A member not flagged as zoomed keeps its rectangle at half the picture's scale.
                // With a factor of 0.5, a width of 40 becomes 20 for a zoomed member and 40 for an
                // unzoomed one.
                if (!((**child).flags & kObjFlagZoomed)) w *= 2, h *= 2;
                const QPointF c = centre + turnedOffset(rec, i, angle, sx, sy);
                const QRect frame = QRectF(c.x() - w / 2, c.y() - h / 2, w, h).toRect();
                // QRect's bottom() and right() name the last pixel inside, while a Rect ends one
                // past it, hence the added 1.
                const Rect r{SInt16(frame.top()), SInt16(frame.left()), SInt16(frame.bottom() + 1),
                             SInt16(frame.right() + 1)};
                drawMemberFrame(world, child, r);
                frames_[std::size_t(i)] = frame;
            }
            const Rect pr = (**packObj).rect;
            const double pw = (pr.right - pr.left) * sx, ph = (pr.bottom - pr.top) * sy;
            const Rect packFrame{SInt16(centre.y() - ph / 2), SInt16(centre.x() - pw / 2),
                                 SInt16(centre.y() + ph / 2), SInt16(centre.x() + pw / 2)};
            CGFrameRoundRect(world, 16, &packFrame, 0, 0.7f, 0.7f, 0.6f, 2, 0);
        }
        painter.drawImage(QPointF(0, 0), worldImage(world));
        DisposeGWorld(world);
    }
    panel->drawAngleInset(painter, drawn.toRect());

    // Numbered labels, two-digit ones wider; one on top of another moves aside.
    const int n = int(std::min<long>(count, pj::kMatrixRows));
    for (int i = 0; i < n; ++i) {
        // Index 9 shows the number 10, so from there on the label is 24 wide instead of 18.
        const double w = i >= 9 ? kLabelSide + 6 : kLabelSide;
        QRectF label(0, 0, w, kLabelSide);
        label.moveCenter(centre + turnedOffset(rec, i, angle, sx, sy));
        // A label whose centre falls inside an earlier one is shifted by half its own size, which
        // is 9 by 9 for a one-digit label. The break limits this to one shift per label.
        for (int j = 0; j < i; ++j) {
            if (labels_[std::size_t(j)].contains(label.center())) {
                label.translate(label.width() / 2, label.height() / 2);
                break;
            }
        }
        labels_[std::size_t(i)] = label;
        painter.setPen(Qt::NoPen);
        painter.setBrush(i == selected ? QColor::fromRgbF(0.5f, 0.5f, 1.0f) : QColor(Qt::gray));
        painter.drawRoundedRect(label, 9, 9);
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignCenter, QString::number(i + 1));
    }
}

// Selects the clicked member in both member tables and in the copy table. The copy table numbers
// members from 1, with the pack itself as 0, hence i + 1.
void PackMemberView::mousePressEvent(QMouseEvent* event) {
    const int i = labelAt(event->position());
    if (i < 0) return;
    if (PackJudgeControl* panel = PackJudgeControl::getSharedController()) {
        panel->reviewNotification(i);
        panel->selectCopyRow(i + 1);
    }
}

// The member is selected first because mFilter takes no argument: it works on the current row of
// the member table.
void PackMemberView::mouseDoubleClickEvent(QMouseEvent* event) {
    const int i = labelAt(event->position());
    if (i < 0) return;
    if (PackJudgeControl* panel = PackJudgeControl::getSharedController()) {
        panel->reviewNotification(i);
        panel->mFilter();
    }
}

// ---- Making the panel -------------------------------------------------------------------------

PackJudgeControl* PackJudgeControl::getSharedController() {
    return gPackPanel;
}

// The panel registers itself before anything is built. Without an application window_ stays null,
// and openMyVuzo then answers 0 without running.
PackJudgeControl::PackJudgeControl() {
    gPackPanel = this;
    if (!QApplication::instance()) {
        DebugPrintfWithTime("failed to load PackControlVuzo nib");
        return;
    }
    build();
}

// The height sheet is a child of the panel window and is deleted before it; the window then takes
// the remaining widgets with it.
PackJudgeControl::~PackJudgeControl() {
    if (gPackPanel == this) gPackPanel = nullptr;
    delete heightWindow_.data();
    delete window_.data();
}

void PackJudgeControl::updateValue(float value, long tag) {
    // Of the panel's sheets only the base-line sheet takes typed values, and only while it runs.
    measure::PackJudgeSheets* sheets = measure::PackJudgeSheets::current();
    if (sheets && sheets->baseLineObject()) sheets->updateValue(value, tag);
}

// Makes the widgets once and connects them. The pack's data is not touched here: openMyVuzo fills
// the tables and fields at each opening.
void PackJudgeControl::build() {
    namesLocalize();
    auto* w = new PackJudgeWindow();
    w->onClose = [this] { endRun(kPackEndClosed); };
    w->setObjectName("PackControlVuzo");
    window_ = w;
    auto* layout = new QVBoxLayout(w);

    mSpView_ = new QSplitter(Qt::Horizontal, w);
    mView_ = new PackMemberView(mSpView_);
    setTag(mView_, kPackMemberView);
    mTable2_ = new QTableWidget(mSpView_);
    setTag(mTable2_, kPackMemberTable);
    mTable2_->setMinimumWidth(210);
    // The number and the stamp name are followed by one icon column per picture, so picture c is
    // shown in column c + 2.
    mTable2_->setColumnCount(2 + kPackPictureColumns);
    QStringList memberHeads{"P_NO", "P_STAMP"};
    for (int c = 1; c <= kPackPictureColumns; ++c) memberHeads << QString::number(c);
    mTable2_->setHorizontalHeaderLabels(memberHeads);
    for (int c = 2; c < 2 + kPackPictureColumns; ++c) mTable2_->setColumnWidth(c, 32);
    mTable2_->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable2_->setSelectionMode(QAbstractItemView::SingleSelection);
    mTable2_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(mSpView_, 2);

    mTable_ = new QTableWidget(w);
    setTag(mTable_, kPackMatrixTable);
    mTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    mTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(mTable_, 3);
    // itemChanged is also emitted when code fills the table. matrixItemChanged therefore returns
    // at once while filling_ is set, and any code that fills a table has to set that flag around
    // its work.
    connect(mTable_, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { matrixItemChanged(item); });
    // Moving within a row changes only the column, which is why the row is compared with the
    // previous one: the picture is fetched again only for another member.
    connect(mTable_, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (!filling_ && row >= 0 && row != previous) reviewNotification(row);
    });
    // A double click on the number or the name opens the filter. On a matrix cell it is left
    // alone, so quick ticking does not open the editor.
    connect(mTable_, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        if (column < kMatrixFirstColumn) mFilter();
    });
    connect(mTable2_, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (!filling_ && row >= 0 && row != previous) reviewNotification(row);
    });
    // A column is remembered only if the clicked cell has an icon, that is, a picture. Column 4
    // gives picture index 2.
    connect(mTable2_, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column >= 2 && mTable2_->item(row, column) && !mTable2_->item(row, column)->icon().isNull())
            setLastSelectedColumn(column - 2);
    });
    // On a picture column a double click asks for deletion, provided the delete cursor is showing
    // and a picture has been clicked. deletePictureAll then checks how long the cursor has been
    // there.
    connect(mTable2_, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (column < 2)
            mFilter();
        else if (disappearingTime_ && lastSelectedColumn_ >= 0)
            deletePictureAll(lastSelectedColumn_, row);
    });

    auto button = [&](const char* title, int tag, QLayout* into) {
        auto* b = new QPushButton(label(title), w);
        setTag(b, tag);
        into->addWidget(b);
        return b;
    };
    auto* buttons = new QHBoxLayout();
    mClearOut_ = button("Clear", kPackClear, buttons);
    mFilterOut_ = button("filter", kPackFilter, buttons);
    mAppendPicOut_ = button("add pict.", kPackAppendPic, buttons);
    QPushButton* position = button("position", kPackPosition, buttons);
    QPushButton* ok = button("ok", kPackOK, buttons);
    layout->addLayout(buttons);
    connect(mClearOut_, &QPushButton::clicked, this, [this] { mClear(); });
    connect(mFilterOut_, &QPushButton::clicked, this, [this] { mFilter(); });
    connect(mAppendPicOut_, &QPushButton::clicked, this, [this] { mAppendPic(); });
    connect(position, &QPushButton::clicked, this, [this] { mPosition(); });
    connect(ok, &QPushButton::clicked, this, [this] { mOK(); });

    auto* options = new QGridLayout();
    options->addWidget(new QLabel(label("my angle"), w), 0, 0);
    angleField_ = new QLineEdit(w);
    angleField_->setReadOnly(true);
    setTag(angleField_, kPackAngleField);
    options->addWidget(angleField_, 0, 1);
    auto* up = new QPushButton("+", w);
    setTag(up, kPackAngleUp);
    auto* down = new QPushButton("-", w);
    setTag(down, kPackAngleDown);
    options->addWidget(up, 0, 2);
    options->addWidget(down, 0, 3);
    connect(up, &QPushButton::clicked, this, [this] { mAngleStepper(true); });
    connect(down, &QPushButton::clicked, this, [this] { mAngleStepper(false); });

    options->addWidget(new QLabel(label("angle limit"), w), 1, 0);
    angleLimitPB_ = new QComboBox(w);
    setTag(angleLimitPB_, kPackAngleLimit);
    // The item index is the limit in half degrees: item 3 reads "1.5". The items that follow are
    // addressed by the index constants of packjudge, so their order must not change; openMyVuzo
    // appends "offset" after them.
    for (int i = 0; i <= pj::kLastHalfDegreeItem; ++i)
        angleLimitPB_->addItem(QString::asprintf("%.1f", i * 0.5));
    angleLimitPB_->addItem(label("my limit"));
    angleLimitPB_->addItem("-");
    angleLimitPB_->addItem(label("detection area"));
    options->addWidget(angleLimitPB_, 1, 1, 1, 3);
    // activated is emitted for a choice by the user, not for setCurrentIndex. showLimit can
    // therefore move the menu without coming back into angleLimitSelected.
    connect(angleLimitPB_, &QComboBox::activated, this, [this](int item) { angleLimitSelected(item); });
    QPushButton* angleWindow = button("open editor", kPackAngleWindow, options);
    options->addWidget(angleWindow, 1, 4);
    connect(angleWindow, &QPushButton::clicked, this, [this] { mAction(1); });

    options->addWidget(new QLabel(label("find frame"), w), 2, 0);
    findField_ = new QLineEdit(w);
    setTag(findField_, kPackFindField);
    options->addWidget(findField_, 2, 1);
    // toInt gives 0 for text that is not a number, so an emptied field means a find value of 0.
    connect(findField_, &QLineEdit::textEdited, this, [this](const QString& t) { find_ = t.toInt(); });
    QPushButton* findCheck = button("check", kPackFindCheck, options);
    options->addWidget(findCheck, 2, 2);
    connect(findCheck, &QPushButton::clicked, this, [this] { mAction(4); });

    baseLineSwitch_ = new QCheckBox(label("base line"), w);
    setTag(baseLineSwitch_, kPackBaseLineSwitch);
    options->addWidget(baseLineSwitch_, 3, 0, 1, 2);
    // Unlike the two signals above, toggled is also emitted by setChecked; loadJudgementFields
    // blocks it while it loads the value.
    connect(baseLineSwitch_, &QCheckBox::toggled, this, [this](bool on) { baseLineEnable_ = on ? 1 : 0; });
    QPushButton* baseLineButton = button("setting base line", kPackBaseLine, options);
    options->addWidget(baseLineButton, 3, 2, 1, 2);
    connect(baseLineButton, &QPushButton::clicked, this, [this] { mAction(2); });
    layout->addLayout(options);

    mTable3_ = new QTableWidget(w);
    setTag(mTable3_, kPackCopyTable);
    mTable3_->setColumnCount(4);
    mTable3_->setHorizontalHeaderLabels({"num", label("copy"), label("stamp name"), label("new stamp name")});
    layout->addWidget(mTable3_, 1);
    connect(mTable3_, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { copyItemChanged(item); });
    // Row 0 is the pack itself and selects no member. The other rows carry the member number
    // counted from 1, so num - 1 is the row in the member tables.
    connect(mTable3_, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (filling_ || row == previous || row < 1 || std::size_t(row) >= copyRows_.size()) return;
        reviewNotification(copyRows_[std::size_t(row)].num - 1);
    });
    auto* copyButtons = new QHBoxLayout();
    QPushButton* copy = button("copy", kPackCopy, copyButtons);
    QPushButton* spread = button("apply this length", kPackSpreadNames, copyButtons);
    spread->setText(label("new stamp name"));
    layout->addLayout(copyButtons);
    connect(copy, &QPushButton::clicked, this, [this] { copyAction(1); });
    connect(spread, &QPushButton::clicked, this, [this] { copyAction(2); });

    // Made last, because the sheets are given the window and the member view. Through the callback
    // they can have the panel measure the angle and show the picture again.
    sheets_ = std::make_unique<measure::PackJudgeSheets>(
        measure::PackPanelSide{w, mView_, [this](int k) { angleDisplay(k); }});
    w->resize(720, 760);
}

// Fills the title map on the first call and returns at once on later ones, so calling it at each
// opening costs nothing.
void PackJudgeControl::namesLocalize() {
    if (!nameController_.empty()) return;
    static constexpr const char* kLabelKeys[] = {
        "stamp name",
        "new stamp name",
        "picture",
        "matrix",
        "copy",
        "filter",
        "add pict.",
        "position",
        "my angle",
        "optional",
        "find frame",
        "angle limit",
        "result",
        "base line",
        "open editor",
        "Auto checking",
        "setting base line",
        "box",
        "size",
        "distance",
        "length limit",
        "length setting",
        "current length",
        "apply this length",
        "edge condition",
        "edge kind",
        "smallest lightness",
        "cancel",
        "ok",
        "use_DOAL",
        "detection area",
        "Long distance direction",
        "Short distance direction",
        "check",
        "To 100",
        "Image processing",
        "custom",
        "contrast Up",
        "to gray",
        "remove more noises",
        "height",
        "measure",
        "setting",
    };
    for (const char* key : kLabelKeys) nameController_[key] = localized(key);
}

// A key outside the map, such as "Clear", is looked up in the strings directly and comes back as
// itself if they have no entry.
QString PackJudgeControl::label(const std::string& key) const {
    const auto it = nameController_.find(key);
    return it != nameController_.end() ? it->second : localized(key.c_str());
}

void PackJudgeControl::drawAngleInset(QPainter& painter, const QRect& imageRect) const {
    if (sheets_) sheets_->drawAngleInsetView(painter, imageRect);
}

// The columns are set up again only on the first call or when the or-only setting has changed
// since. In or-only mode the table shrinks to three columns: number, stamp name and "or".
void PackJudgeControl::rebuildMatrixColumns() {
    const bool orOnly = matrix_.orOnly;
    if (tableValueInit_ && orOnly == matrixColumnsOrOnly_) return;
    matrixColumnsOrOnly_ = orOnly;
    const int matrixColumns = orOnly ? 0 : pj::kMatrixColumns;
    mTable_->setColumnCount(kMatrixFirstColumn + matrixColumns + 1);
    QStringList heads{"P_NO", "P_STAMP"};
    for (int c = 0; c < matrixColumns; ++c) heads << QString::fromStdString(pj::columnTitle(c));
    heads << "or";
    mTable_->setHorizontalHeaderLabels(heads);
    QFont bold("Helvetica", 10, QFont::Bold);
    for (int c = 0; c < matrixColumns; ++c) {
        QTableWidgetItem* head = mTable_->horizontalHeaderItem(kMatrixFirstColumn + c);
        head->setFont(bold);
        head->setForeground(QColor::fromRgbF(0.5f, 0, 0, 0.8f));
        mTable_->setColumnWidth(kMatrixFirstColumn + c, 16);
    }
    mTable_->setColumnWidth(kMatrixFirstColumn + matrixColumns, 24);
    tableValueInit_ = true;
}

// ---- Opening and closing ----------------------------------------------------------------------

int OpenPackJudgeVuzo(OBJ** pack) {
    PackJudgeControl* panel = PackJudgeControl::getSharedController();
    // The result of new is kept by the constructor in gPackPanel, so later openings reuse the same
    // panel and its widgets.
    if (!panel) panel = new PackJudgeControl();
    return panel->openMyVuzo(pack);
}

// Runs the panel for one pack and returns the code it ended with. State from the previous run is
// reset, the tables and fields are loaded, and a nested event loop blocks until endRun gives a
// code. The pack is edited in place, so it has to stay alive until this returns.
int PackJudgeControl::openMyVuzo(OBJ** packObj) {
    matrix_ = pj::JudgeMatrix{};
    linkEdit_ = 0;
    positionChange_ = 0;
    angleCheckObj_ = nullptr;
    myParam_ = nullptr;
    if (!window_) return 0;
    gHitObj = nullptr;
    namesLocalize();
    if (const auto title = res::localizedString("PackJudgeWindow"); title && !title->empty())
        window_->setWindowTitle(QString::fromStdString(*title));
    set_value_undo(0);
    matrix_.orOnly = pj::orSettingOnly();
    if (isPack(packObj)) {
        myParam_ = packObj;
        const QImage picture = getTargetObjPicture(packObj, -1);
        mView_->setImage(picture);
        SymbolObjUni** rec = pack::record(packObj);
        if (!rec) {
            // A pack without its own record takes its stamp's.
            OBJ** stamp = getShapeObj2((**packObj).stampNo);
            if (pack::record(stamp)) {
                copyUniversalHandle(stamp, packObj);
                SymObject(packObj, kSymMake, nullptr);
                rec = pack::record(packObj);
            }
        }
        pj::load(matrix_, rec, matrix_.orOnly);
    } else {
        // Without a pack a grid of full height is shown. There is no record then, so
        // fillMatrixTable leaves its cells disabled.
        matrix_.rows = pj::kMatrixRows;
    }
    rebuildMatrixColumns();
    // The offset item is added once, at the first opening, and its index is remembered. A negative
    // index means that it has not been added yet.
    if (angleLimitOffsetMenu_ < 0) {
        angleLimitPB_->addItem("offset");
        angleLimitOffsetMenu_ = angleLimitPB_->count() - 1;
    }
    fillMatrixTable();
    fillMemberTable();
    setCopyView(packObj);
    loadJudgementFields();

    // The timer lives on the stack and covers this run only. Each 200 ms it lets IdleTimer update
    // the two member buttons and the delete cursor.
    QTimer idle;
    idle.setInterval(200);
    connect(&idle, &QTimer::timeout, this, [this] { IdleTimer(); });
    idle.start();
    window_->setWindowModality(Qt::ApplicationModal);
    window_->show();
    window_->raise();
    window_->activateWindow();
    int code = 0;
    // Only a non-zero code ends the run; a loop that returns 0 is started again. running_ is set
    // just while a loop is executing, so that endRun does nothing at other times.
    while (code == 0) {
        QEventLoop loop;
        running_ = &loop;
        code = loop.exec();
        running_ = nullptr;
    }
    // The edits go into the pack while myParam_ and angleCheckObj_ are still set; both are cleared
    // further down.
    applyEdits();
    idle.stop();
    window_->hide();
    if (positionChange_ && packObj) {
        doSymbolEdit(packObj);
        doSymbolEdit(packObj);
    }
    OutputOperationLog("<----- openMyVuzo returnCode:%d\n", code);
    // The pack belongs to the program, which may let it go before the next opening.
    myParam_ = nullptr;
    angleCheckObj_ = nullptr;
    return code;
}

// Reads the pack's angle fields into the panel and remembers the values found at opening.
// applyEdits compares against these and passes on only what was changed.
void PackJudgeControl::loadJudgementFields() {
    OBJ** p = myParam_;
    angleEN2_ = true;
    if (p) {
        SymbolObjUni** rec = pack::record(p);
        const long a = pj::angleCheckMember(rec);
        angleCheckObj_ = a >= 0 ? pack::instance(rec, a) : nullptr;
        // When the pack has an angle-check member, that member's limit counts and is copied over
        // the pack's own before it is shown.
        if (angleCheckObj_) obj::set<SInt16>(p, ang::kLimit, obj::get<SInt16>(angleCheckObj_, ang::kLimit));
        const Rect frame = angleCheckObj_ ? (**angleCheckObj_).rect : (**p).rect;
        // A frame that cannot be used for angle measuring has no limit: it is set to 0 in the pack
        // and in the angle-check member at once, and the limit menu is disabled below.
        if (!pj::angleFrameUsable(frame)) {
            obj::set<SInt16>(p, ang::kLimit, 0);
            if (angleCheckObj_) obj::set<SInt16>(angleCheckObj_, ang::kLimit, 0);
            angleEN2_ = false;
        }
        // Read after the adjustments above, so the comparison in applyEdits starts from the limit
        // as it now stands in the pack.
        limitAtOpening_ = obj::get<SInt16>(p, ang::kLimit);
        findAtOpening_ = obj::get<SInt16>(p, ang::kFind);
        baseLineAtOpening_ = obj::get<SInt16>(p, ang::kBaseLineEnable);
        angle_ = (**p).rollAngle;
        find_ = findAtOpening_;
        baseLineEnable_ = baseLineAtOpening_;
        // The angle is stored in tenths of a degree: 125 is shown as 12.5.
        result_ = obj::get<SInt16>(p, ang::kAngle) / 10.0f;
    } else {
        limitAtOpening_ = findAtOpening_ = baseLineAtOpening_ = 0;
        angle_ = find_ = baseLineEnable_ = 0;
    }
    limit_ = pj::limitItemFor(limitAtOpening_, angleLimitOffsetMenu_);
    lastangleLimit_ = limit_.item;
    showLimit();
    const bool barcode = p && obj::get<SInt16>(p, kObjBarcodePack) != 0;
    angleField_->setText(QString::number(angle_));
    angleField_->setEnabled(!barcode);
    angleLimitPB_->setEnabled(angleEN2_);
    findField_->setText(QString::number(find_));
    {
        // Without the blocker, setChecked would emit toggled, and the handler would write 0 or 1
        // over the value just loaded.
        const QSignalBlocker block(baseLineSwitch_);
        baseLineSwitch_->setChecked(baseLineEnable_ != 0);
    }
    baseLineSwitch_->setEnabled((prefs::read<UInt8>(1826) & 0x8) != 0);
}

void PackJudgeControl::showLimit() {
    // The own-limit item shows the value that was typed while it is the chosen one. Under any
    // other choice it goes back to its plain name.
    angleLimitPB_->setItemText(pj::kOwnLimitItem, limit_.item == pj::kOwnLimitItem && !limit_.ownTitle.empty()
                                                      ? QString::fromStdString(limit_.ownTitle)
                                                      : localized("my limit"));
    angleLimitPB_->setCurrentIndex(limit_.item);
}

// Does nothing unless the panel's loop is running, so a late click or close event is harmless.
void PackJudgeControl::endRun(int code) {
    if (running_) running_->exit(code);
}

void PackJudgeControl::mPosition() {
    logOperation("      mPosition()\n");
    endRun(kPackEndPosition);
}

void PackJudgeControl::mOK() {
    endRun(kPackEndOK);
}

// Writes the panel's state into the pack, whatever code ended the run. The matrix goes first, then
// the angle, the limit, the find value and the base line. The pack itself gets each of the last
// four in any case, while setAll is called only for a value that differs from the one at opening.
void PackJudgeControl::applyEdits() {
    OBJ** p = myParam_;
    // Pending changes in the copy rows count as an edit even if no matrix cell was touched.
    // Setting changed to 1 makes the store step below run.
    if (canNewDidChange() && matrix_.changed == 0) {
        matrix_.changed = 1;
        upeddata++;
    }
    if (linkEdit_) pj::setAll(p, 0, pj::ChangeType::BaseLineRecord);
    if (matrix_.changed && p && pack::record(p)) {
        // The matrix must be in the record before spreadJudgement runs, because that call is given
        // only the pack and the number of rows.
        pj::store(matrix_, pack::record(p));
        pj::spreadJudgement(p, matrix_.rows);
        upeddata++;
    }
    if (!p) return;
    // The new angle is passed on only if it was changed and the Option key is down at this moment.
    // The test has to come before the next line, which makes the two values equal.
    if (angle_ != (**p).rollAngle && (checkKey(kKeyMaskOption) != 0)) pj::spreadAngle(p, SInt16(angle_));
    (**p).rollAngle = SInt16(angle_);
    const SInt16 limit = pj::limitForItem(limit_, angleLimitOffsetMenu_);
    obj::set<SInt16>(p, ang::kLimit, limit);
    // With an angle-check member the limit is kept in both objects and passed on as that member's
    // limit; otherwise it is passed on as the pack's. If the limit was 10 at opening and is 10
    // now, neither setAll call is made.
    if (angleCheckObj_) {
        obj::set<SInt16>(angleCheckObj_, ang::kLimit, limit);
        if (limit != limitAtOpening_) pj::setAll(p, limit, pj::ChangeType::AngleCheckLimit, angleCheckObj_);
    } else if (limit != limitAtOpening_) {
        Write2LogPrintf("[PackJudgeControl] angleLimit:%d->%d menu:%d\n", limitAtOpening_, limit,
                        limit_.item);
        pj::setAll(p, limit, pj::ChangeType::AngleLimit);
    }
    obj::set<SInt16>(p, ang::kFind, SInt16(find_));
    if (find_ != findAtOpening_) pj::setAll(p, find_, pj::ChangeType::Find);
    obj::set<SInt16>(p, ang::kBaseLineEnable, SInt16(baseLineEnable_));
    if (baseLineEnable_ != baseLineAtOpening_) pj::setAll(p, baseLineEnable_, pj::ChangeType::BaseLine);
}

// Used after a pack copy, when members may carry other stamps and names. The picture, the matrix,
// the member table and the copy rows are therefore all read from the pack again.
int PackJudgeControl::reload() {
    if (myParam_) mView_->setImage(getTargetObjPicture(myParam_, -1));
    pj::load(matrix_, pack::record(myParam_), matrix_.orOnly);
    fillMatrixTable();
    fillMemberTable();
    setCopyView(myParam_);
    return 0;
}

void PackJudgeControl::setChange(int c) {
    // changed is a counter; any value other than 0 makes applyEdits store the matrix.
    if (c) ++matrix_.changed;
}

void PackJudgeControl::viewDisplay(int n) {
    // The steps add up over the run. A sum other than 0 makes openMyVuzo call doSymbolEdit for the
    // pack once the window is hidden.
    positionChange_ += n;
    setNewImage(selectedRow());
    mView_->update();
}

// ---- The matrix ------------------------------------------------------------------------------

void PackJudgeControl::set_value_undo(int v) {
    matrix_.valueUndo = v;
    // Bit 0 of the undo state picks the title: 1 gives "Undo", 0 gives "Clear".
    if (mClearOut_) mClearOut_->setText(localized((v & 1) ? "Undo" : "Clear"));
}

// Rebuilds all rows from matrix_, with filling_ set so that the new items are not taken for edits.
// Cells can be changed only if the pack has a record and is not a barcode pack.
void PackJudgeControl::fillMatrixTable() {
    filling_ = true;
    SymbolObjUni** rec = pack::record(myParam_);
    const bool barcode = myParam_ && obj::get<SInt16>(myParam_, kObjBarcodePack) != 0;
    const int matrixColumns = matrix_.orOnly ? 0 : pj::kMatrixColumns;
    const int orColumn = kMatrixFirstColumn + matrixColumns;
    mTable_->setRowCount(matrix_.rows);
    for (int r = 0; r < matrix_.rows; ++r) {
        auto* no = new QTableWidgetItem(QString::number(r + 1));
        no->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        mTable_->setItem(r, 0, no);
        int hidden = 0;
        const auto name = getPackInObjName(r, &hidden);
        auto* stamp = new QTableWidgetItem(name ? QString::fromStdString(*name) : QString("No Name"));
        stamp->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        stamp->setForeground(hidden ? Qt::gray : Qt::black);
        mTable_->setItem(r, 1, stamp);
        for (int c = 0; c < matrixColumns; ++c) {
            auto* cell = new QTableWidgetItem();
            Qt::ItemFlags flags = Qt::ItemIsSelectable;
            // The table can have more rows than the matrix. Rows beyond kMatrixRows show unticked,
            // disabled cells but still have their "or" number.
            if (rec && !barcode && r < pj::kMatrixRows) flags |= Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
            cell->setFlags(flags);
            cell->setCheckState(r < pj::kMatrixRows && matrix_.ticked(c, r) ? Qt::Checked : Qt::Unchecked);
            mTable_->setItem(r, kMatrixFirstColumn + c, cell);
        }
        // A row without a stored "or" number shows 0.
        const SInt32 id = std::size_t(r) < matrix_.orNumbers.size() ? matrix_.orNumbers[std::size_t(r)] : 0;
        auto* orId = new QTableWidgetItem(QString::number(id));
        orId->setFlags(rec && !barcode ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable
                                       : Qt::ItemIsSelectable);
        orId->setTextAlignment(Qt::AlignCenter);
        mTable_->setItem(r, orColumn, orId);
    }
    filling_ = false;
}

// Handles an edit by the user. A refused tick gives a beep, and text that is not a number counts
// as 0. The table is refilled only after this handler has returned, because refilling replaces the
// items and would delete the one whose signal is being handled.
void PackJudgeControl::matrixItemChanged(QTableWidgetItem* item) {
    if (filling_ || !item || !myParam_) return;
    const int r = item->row();
    const int c = item->column();
    const int matrixColumns = matrix_.orOnly ? 0 : pj::kMatrixColumns;
    if (c >= kMatrixFirstColumn && c < kMatrixFirstColumn + matrixColumns) {
        // Whatever the button reports, the cell flips.
        if (!pj::toggleCell(matrix_, c - kMatrixFirstColumn, r)) SysBeep(1);
    } else if (c == kMatrixFirstColumn + matrixColumns) {
        pj::setOrNumber(matrix_, r, item->text().toLong());
    } else {
        return;
    }
    set_value_undo(matrix_.valueUndo);
    // Show what the record rules kept (a refused tick, a clamped number).
    QTimer::singleShot(0, this, [this] { fillMatrixTable(); });
}

// One button serves both actions. clearOrUndo changes the matrix and its undo state, and the title
// is then set from that state.
void PackJudgeControl::mClear() {
    pj::clearOrUndo(matrix_);
    set_value_undo(matrix_.valueUndo);
    fillMatrixTable();
}

// ---- Angle, limit, find, base line -------------------------------------------------------------

void PackJudgeControl::mAngleStepper(bool up) {
    // Only the panel's copy of the angle moves here; the pack gets it in applyEdits.
    angle_ = pj::steppedAngle(angle_, up);
    angleField_->setText(QString::number(angle_));
}

void PackJudgeControl::mAction(int tag) {
    switch (tag) {
    case 1:
        Send_Angle_Measure_WindowOrder(2);
        break;
    case 2:
        baseLine();
        break;
    case 3:
        angleLimitSelected(angleLimitPB_->currentIndex());
        break;
    case 4:
        findCheck();
        break;
    default:
        break;
    }
}

// Handles a choice in the limit menu. Half-degree items, "-" and "offset" are taken as they are;
// the own limit asks for a number; the detection area opens a sheet and leaves the limit alone. At
// the end the menu is set to the item in force and the picture is measured with it.
void PackJudgeControl::angleLimitSelected(int k) {
    Write2LogPrintf("[PackJudgeControl] angleLimitPB selected: %d->%d\n", lastangleLimit_, k);
    // The offset limit goes into the pack at once, because angleDisplay at the end of this method
    // reads it there to decide whether to store the measured angle.
    if (k == angleLimitOffsetMenu_ && myParam_) obj::set<SInt16>(myParam_, ang::kLimit, pj::kOffsetLimit);
    if (k == pj::kOwnLimitItem) {
        // The typed limit is offered again only if the last choice was the own limit or the
        // offset; after any other item the proposal starts from an empty title.
        const std::string title =
            lastangleLimit_ == pj::kOwnLimitItem || lastangleLimit_ == angleLimitOffsetMenu_ ? limit_.ownTitle
                                                                                             : "";
        // An answer other than 1 drops the entry and returns to the item chosen before.
        float v = float(pj::proposedOwnLimit(lastangleLimit_, title, angleLimitOffsetMenu_));
        if (ui::inputFloatNumVuzoWithTitle(&v, "my limit") == 1) {
            limit_ = pj::ownLimitEntered(v);
        } else {
            k = lastangleLimit_;
            limit_.item = k;
        }
    } else if (k == pj::kAngleAreaItem) {
        // -1 shows the pack's picture without measuring, so the sheet opens over a fresh picture.
        // The detection area is an action rather than a limit: with item 4 in force, the menu is
        // back on item 4 afterwards.
        angleDisplay(-1);
        if (myParam_) sheets_->angle_area(myParam_, angleCheckObj_, SInt16(lastangleLimit_));
        k = lastangleLimit_;
        limit_.item = k;
    } else {
        limit_ = {k, {}};
    }
    showLimit();
    // Updated last, since the code above still needs the previous item to fall back on.
    lastangleLimit_ = limit_.item;
    angleDisplay(limit_.item);
}

// Shows the pack's present picture and, for an item above 0, first measures the angle in it. Items
// 0 and -1 therefore only refresh the picture.
void PackJudgeControl::angleDisplay(int k) {
    if (!myParam_) return;
    GWorldPtr world = packPictureWorld(myParam_, -1);
    if (!world) return;
    if (k > 0 &&
        Send_FilyerTempCustom(obj::get<UInt16>(myParam_, ang::kFilterBits) & ang::kFilterMask) == 0) {
        Rect area = getAngkeAreaInPack(myParam_);
        if (angleCheckObj_) {
            // The member's rectangle is moved from board coordinates into the picture, whose
            // origin lies one margin outside the pack. With the pack's left edge at 100 and the
            // member's at 130, it starts at 130 + 16 - 100 = 46.
            area = (**angleCheckObj_).rect;
            OffsetRect(&area, SInt16(kPictureMargin - (**myParam_).rect.left),
                       SInt16(kPictureMargin - (**myParam_).rect.top));
        }
        Rect bounds{0, 0, SInt16(area.bottom - area.top), SInt16(area.right - area.left)};
        GWorldPtr part = nullptr;
        // -360 stands for no result. It stays in place if the part world cannot be made.
        float measured = -360;
        if (NewGWorld(&part, 32, &bounds, nullptr, nullptr, 0) == noErr && part) {
            QDCopyBits(bitsOf(world), bitsOf(part), &area, &bounds, srcCopy, nullptr);
            measured = Send_Angle_Measure_Image(part);
            DisposeGWorld(part);
        }
        result_ = measured;
        // With the offset limit the measured angle is kept in the pack, in tenths: 7.5 is stored
        // as 75, and no result as 0.
        if (obj::get<SInt16>(myParam_, ang::kLimit) == pj::kOffsetLimit)
            obj::set<SInt16>(myParam_, ang::kAngle, measured == -360 ? SInt16(0) : SInt16(measured * 10));
    }
    mView_->setImage(worldImage(world));
    DisposeGWorld(world);
}

void PackJudgeControl::baseLine() {
    OBJ** p = myParam_;
    if (!p) return;
    // The sheet reads its values from the pack, so the panel's find value and switch are lent to
    // it for the call. The old values are put back afterwards; the panel's own reach the pack in
    // applyEdits.
    const SInt16 keptFind = obj::get<SInt16>(p, ang::kFind);
    const SInt16 keptBL = obj::get<SInt16>(p, ang::kBaseLineEnable);
    obj::set<SInt16>(p, ang::kBaseLineEnable, SInt16(baseLineEnable_));
    obj::set<SInt16>(p, ang::kFind, SInt16(find_));
    sheets_->baseLine(p);
    obj::set<SInt16>(p, ang::kFind, keptFind);
    obj::set<SInt16>(p, ang::kBaseLineEnable, keptBL);
    // The angle-check member is looked up again after the sheet, so the panel does not go on with
    // the one found before.
    SymbolObjUni** rec = pack::record(p);
    const long a = pj::angleCheckMember(rec);
    angleCheckObj_ = a >= 0 ? pack::instance(rec, a) : nullptr;
}

// Draws the search frame for the present find value over a fresh picture of the pack. The
// picture's margin is taken off first, which leaves the pack's own area.
void PackJudgeControl::findCheck() {
    GWorldPtr world = packPictureWorld(myParam_, -1);
    if (!world) return;
    QImage picture = worldImage(world);
    DisposeGWorld(world);
    if (find_ != 0 && !picture.isNull()) {
        QPainter painter(&picture);
        const QRect area =
            picture.rect().adjusted(kPictureMargin, kPictureMargin, -kPictureMargin, -kPictureMargin);
        // A pack larger than the television rectangle in either direction cannot be searched for:
        // it is crossed out in blue and the find value goes to 0, in the field as well.
        if (area.width() > ::tvRect.right - ::tvRect.left || area.height() > ::tvRect.bottom - ::tvRect.top) {
            painter.setPen(QPen(Qt::blue, 2));
            painter.drawLine(area.topLeft(), area.bottomRight());
            painter.drawLine(area.topRight(), area.bottomLeft());
            find_ = 0;
            findField_->setText("0");
        } else {
            // The picture reaches only one margin beyond the pack, so the frame stops there. A
            // find value of 10 is drawn 10 pixels out in green; 25 is drawn 16 pixels out in cyan
            // to show that it was cut.
            const int m = std::min(find_, kPictureMargin);
            painter.setPen(QPen(find_ > kPictureMargin ? Qt::cyan : Qt::green, 1, Qt::DashLine));
            painter.drawRect(area.adjusted(-m, -m, m, m));
        }
    }
    mView_->setImage(picture);
}

// ---- Member view and tables -------------------------------------------------------------------

QImage PackJudgeControl::getTargetObjPicture(OBJ** packObj, int index) {
    GWorldPtr world = packPictureWorld(packObj, index);
    QImage image = worldImage(world);
    if (world) DisposeGWorld(world);
    return image;
}

int PackJudgeControl::selectedRow() const {
    return mTable_ ? mTable_->currentRow() : -1;
}

// Brings both member tables to one row and shows that member's picture. filling_ keeps the
// selection signals from calling back into reviewNotification. A negative row, meaning no
// selection, is ignored.
void PackJudgeControl::setNewImage(int row) {
    if (row < 0) return;
    filling_ = true;
    // Each table is checked against its own row count, because the matrix can have rows for which
    // the pack has no member.
    if (row < mTable_->rowCount()) {
        mTable_->selectRow(row);
        mTable_->scrollToItem(mTable_->item(row, 0));
    }
    if (row < mTable2_->rowCount()) {
        mTable2_->selectRow(row);
        mTable2_->scrollToItem(mTable2_->item(row, 0));
    }
    filling_ = false;
    if (myParam_) mView_->setImage(getTargetObjPicture(myParam_, row));
    const bool editable = canChangeFilter(row);
    mFilterOut_->setEnabled(editable);
    mAppendPicOut_->setEnabled(editable);
}

void PackJudgeControl::reviewNotification(int tagNumber) {
    // Nothing is done when both tables are already on the row, which saves fetching the picture
    // again.
    if (tagNumber != selectedRow() || mTable2_->currentRow() != tagNumber) setNewImage(tagNumber);
}

// Gives no value for a row outside the pack, which the tables show as "No Name". hidden is cleared
// first, so it is valid in that case too.
std::optional<std::string> PackJudgeControl::getPackInObjName(int row, int* hidden) const {
    if (hidden) *hidden = 0;
    SymbolObjUni** rec = pack::record(myParam_);
    if (!rec || row < 0 || row >= pack::packEntries(rec)) return std::nullopt;
    if (OBJ** child = pack::instance(rec, row); child && hidden)
        *hidden = ((**child).flags & kObjFlagHidden) ? 1 : 0;
    return std::string(pack::stampName(rec, row));
}

// Gives one picture of a member, framed in the colour of its marks. The image is null for a row
// outside the pack, a picture index at or above the member's count, or a missing picture; the
// callers read a null image as an empty cell.
QImage PackJudgeControl::getPackInObjImage(int picture, int row) const {
    SymbolObjUni** rec = pack::record(myParam_);
    if (!rec || row < 0 || row >= pack::packEntries(rec)) return {};
    OBJ** child = pack::instance(rec, row);
    if (!child || (**child).picNum <= picture) return {};
    PicHandle pic = get_copyobjPic(child, SInt16(picture));
    if (!pic) return {};
    QImage image = ui::qImageOfNSImage(NSPic2Image(pic));
    if (image.isNull()) return image;
    const UInt8* marks = PicReserved0000_(pic);
    const UInt8 m = marks ? UInt8(*marks & (kPictureMarkNG | kPictureMarkLocked)) : 0;
    if (m) {
        // Converted first, because QPainter cannot draw on indexed images and the frame needs full
        // colour.
        image = image.convertToFormat(QImage::Format_ARGB32);
        QPainter painter(&image);
        const QColor colour = m == kPictureMarkNG       ? Qt::red
                              : m == kPictureMarkLocked ? Qt::blue
                                                        : Qt::magenta;
        // The frame is a sixteenth of the longer side and at least 1 wide. For a picture of 160 by
        // 120 the pen is 10 wide, and the rectangle is pulled in by 5 on each side so that the
        // whole stroke stays inside.
        const int width = std::max(1, std::max(image.width(), image.height()) / 16);
        painter.setPen(QPen(colour, width));
        painter.drawRect(image.rect().adjusted(width / 2, width / 2, -(width + 1) / 2, -(width + 1) / 2));
    }
    return image;
}

void PackJudgeControl::fillMemberTable() {
    filling_ = true;
    // The member count is read anew on each filling. It also serves as the row count, which is 0
    // without a pack.
    matrix_.members = int(pack::packEntries(pack::record(myParam_)));
    mTable2_->setRowCount(myParam_ ? matrix_.members : 0);
    for (int r = 0; r < mTable2_->rowCount(); ++r) {
        auto* no = new QTableWidgetItem(QString::number(r + 1));
        mTable2_->setItem(r, 0, no);
        int hidden = 0;
        const auto name = getPackInObjName(r, &hidden);
        auto* stamp = new QTableWidgetItem(name ? QString::fromStdString(*name) : QString("No Name"));
        stamp->setForeground(hidden ? Qt::gray : Qt::black);
        mTable2_->setItem(r, 1, stamp);
        for (int c = 0; c < kPackPictureColumns; ++c) {
            auto* cell = new QTableWidgetItem();
            const QImage image = getPackInObjImage(c, r);
            // The icon is what marks a cell as holding a picture: the click handler and IdleTimer
            // both test for it.
            if (!image.isNull()) cell->setIcon(QIcon(QPixmap::fromImage(image)));
            mTable2_->setItem(r, 2 + c, cell);
        }
    }
    filling_ = false;
}

// ---- Member filters and pictures ---------------------------------------------------------------

bool PackJudgeControl::canChangeFilter(int row) const {
    SymbolObjUni** rec = pack::record(myParam_);
    if (!rec || row < 0 || row >= pack::packEntries(rec)) return false;
    OBJ** child = pack::instance(rec, row);
    return child && filterKind((**child).kind);
}

void PackJudgeControl::IdleTimer() {
    if (!window_ || !window_->isVisible()) return;
    const bool selected = mTable2_->currentRow() >= 0;
    mFilterOut_->setEnabled(selected);
    mAppendPicOut_->setEnabled(selected);
    // The delete cursor shows while the mouse rests on a picture of the selected member.
    const QPoint at = mTable2_->viewport()->mapFromGlobal(QCursor::pos());
    // indexAt expects viewport coordinates, so the global mouse position is mapped to the viewport
    // rather than to the table, whose headers would shift it.
    const QModelIndex index = mTable2_->indexAt(at);
    const bool onPicture = selected && index.isValid() && index.row() == mTable2_->currentRow() &&
                           index.column() >= 2 && mTable2_->item(index.row(), index.column()) &&
                           !mTable2_->item(index.row(), index.column())->icon().isNull();
    if (onPicture) {
        // The time is taken only when the mouse arrives on a picture, not at each tick, so it
        // measures how long the cursor has shown. Leaving the picture clears it, and the wait
        // starts over.
        if (!disappearingTime_) {
            disappearingTime_ = std::chrono::steady_clock::now();
            mTable2_->viewport()->setCursor(Qt::ForbiddenCursor);
        }
    } else if (disappearingTime_) {
        disappearingTime_.reset();
        mTable2_->viewport()->setCursor(Qt::ArrowCursor);
    }
}

// Opens the filter editor for the current member. The member table's row is preferred, and the
// matrix table's row is used if the former has none.
void PackJudgeControl::mFilter() {
    const int r = mTable2_->currentRow() >= 0 ? mTable2_->currentRow() : selectedRow();
    if (r < 0 || !canChangeFilter(r)) return;
    OutputOperationLog("----> mFilter() row:%d\n", r);
    // The window is application-modal, so it is taken away while the board's filter editor runs.
    // The pack's selected flag is cleared for the same time and set again afterwards.
    window_->hide();
    SymbolObjUni** rec = pack::record(myParam_);
    OBJ** c = pack::instance(rec, r);
    (**myParam_).flags &= ~UInt32(kObjFlagSelected);
    OutputOperationLog("----> editObjectFilter_PackInObj() z:%d type:%d numPic:%d %s\n", (**c).stampNo,
                       (**c).kind, (**c).picNum, std::string(pack::stampName(rec, r)).c_str());
    const bool changed = editObjectFilter_PackInObj(c, myParam_);
    OutputOperationLog("<---- editObjectFilter_PackInObj() change:%d\n", changed ? 1 : 0);
    (**myParam_).flags |= kObjFlagSelected;
    // A changed filter is passed on through doSameFilterAll, and it counts as a change of the
    // pack, so applyEdits will store the record.
    if (changed) {
        doSameFilterAll(c);
        ++matrix_.changed;
    }
    window_->show();
    window_->activateWindow();
    setNewImage(r);
    OutputOperationLog("<---- mFilter()\n");
}

// Edits a member's filter as if it were the selected object on the board. The selection is
// replaced for the call and put back at the end. In a turned pack the member is also moved and
// turned to where it lies on the board, and moved back afterwards.
bool editObjectFilter_PackInObj(OBJ** member, OBJ** packObj) {
    if (!member || !*member) return false;
    OBJ** keptSel = gSelObj;
    (**member).flags |= kObjFlagSelected;
    gSelObj = member;
    const UInt8 lighting = (**member).worldNo;
    SwitchWorld(lighting);
    // A member without neighbours in a list and without a given pack names its owner in refCon.
    // The owner is accepted only if it is found in the present object list, so an outdated id
    // leaves packObj null.
    if (!packObj && !obj::next(member) && !obj::prev(member)) {
        OBJ** owner = obj::fromId<OBJ>(UInt32((**member).refCon));
        for (OBJ** o = getHeadObj(); o && owner; o = obj::next(o))
            if (o == owner) packObj = owner;
    }
    int a = 0;
    if (packObj && *packObj) {
        // The pack's own angle does not count if rollRectFlag is set or the pack is of kind LBADM.
        // With the offset limit the measured angle is added, rounded to whole degrees: 30 and a
        // stored 72 give 30 + 7 = 37.
        a = ((**packObj).rollRectFlag || (**packObj).kind == kKindLBADM) ? 0 : (**packObj).rollAngle;
        const SInt16 measured = obj::get<SInt16>(packObj, ang::kAngle);
        if (obj::get<SInt16>(packObj, ang::kLimit) == pj::kOffsetLimit && measured != 0)
            a += int(std::nearbyint(measured / 10.0));
    }
    Boolean changed = false;
    UInt8* editByte = reinterpret_cast<UInt8*>(*member) + kObjPackEditByte;
    if (packObj && a != 0) {
        // The same offsets are used with the opposite sign after the editing, so the member
        // returns to its exact place.
        int dh = 0, dv = 0;
        getChildrenOffset(packObj, member, &dh, &dv);
        (**member).flags &= ~UInt32(kObjFlagSelected);
        const SInt16 keptAngle = (**member).rollAngle;
        model::OffsetObj(member, dh, dv);
        (**member).rollAngle = SInt16(a);
        *editByte |= kPackEditBit;
        changed = boardview::editObjectFilter(member, gMainWin, 1);
        // The address is worked out again, because the handle's memory may have moved while the
        // editor ran. The same holds for the other branch.
        editByte = reinterpret_cast<UInt8*>(*member) + kObjPackEditByte;
        *editByte &= UInt8(~kPackEditBit);
        (**member).rollAngle = keptAngle;
        model::OffsetObj(member, -dh, -dv);
        boardview::gPackInObj = nullptr;
    } else {
        *editByte |= kPackEditBit;
        changed = boardview::editObjectFilter(member, gMainWin, 1);
        editByte = reinterpret_cast<UInt8*>(*member) + kObjPackEditByte;
        *editByte &= UInt8(~kPackEditBit);
    }
    // The earlier selection returns whichever branch ran, and the member loses the selected flag
    // it was given at the start.
    gSelObj = keptSel;
    (**member).flags &= ~UInt32(kObjFlagSelected);
    return changed;
}

// Takes a new picture for the current member and adds it to the member's stamp, or to the member
// itself if it has no stamp. The picture is taken through a temporary copy of the member, so the
// member's own place and angle are not disturbed.
void PackJudgeControl::mAppendPic() {
    const int r = mTable2_->currentRow();
    if (r < 0 || r >= pj::kMatrixRows) return;
    SymbolObjUni** rec = pack::record(myParam_);
    if (!rec || r >= pack::packEntries(rec)) return;
    OBJ** c = pack::instance(rec, r);
    if (!c) return;
    OutputOperationLog("----> mAppendPic() row:%d\n", r);
    char name[256] = {};
    OBJ** stamp = searchShapeName((**c).stampNo, name);
    Write2LogPrintf("-----> appendPictureAll z:%d type:%d numPic%d stamp(0x%08x):%s\n", (**c).stampNo,
                    (**c).kind, (**c).picNum, unsigned(obj::toId(stamp)), name);
    // The picture is taken by the board view's picture command, which takes one for every
    // selected object of the side: the copy stands at the side's end as the only selected one.
    boardview::selObj(nullptr);
    OBJ** t = newObj();
    if (t && copyObj(c, t)) {
        const SInt16 a = (**myParam_).rollAngle;
        int dh = 0, dv = 0;
        // In a turned pack the copy is put where the member really lies on the board and given the
        // pack's angle, so the picture is taken from the right spot.
        if (a) {
            getChildrenOffset(myParam_, c, &dh, &dv);
            model::OffsetObj(t, dh, dv);
            (**t).rollAngle = a;
        }
        // The pictures that came with the copy are dropped and its count set to 0. What it holds
        // after the command is therefore exactly what was newly taken.
        for (int i = 0; i < (**t).picNum; ++i)
            if (PicHandle pic = obj::picSlot(t, i)) KillPicture(pic), obj::setPicSlot(t, i, nullptr);
        (**t).picNum = 0;
        (**t).stampNo = 0;
        (**t).flags |= kObjFlagSelected;
        boardview::extenButton(gMainWin, t, boardview::kExtenAddPicture);
        if (a) {
            (**t).rollAngle = 0;
            model::OffsetObj(t, -dh, -dv);
        }
        if (stamp && (**c).stampNo != 0) {
            for (int i = 0; i < (**t).picNum; ++i) {
                // -1 means that the stamp takes no more. The message is shown once and the
                // remaining pictures are not tried.
                if (add_copyobjPic(c, obj::picSlot(t, i)) == -1) {
                    // The stamp's limit is 24 pictures, whatever the language.
                    doErrorOut2(PascalString(fullStampMessage()).p());
                    break;
                }
            }
            Write2LogPrintf("<----- appendPictureAll\n");
        } else {
            // A member without a stamp keeps its new picture to itself: other stamp-less objects
            // are no kin of it.
            copyPictureObj2Obj(t, c);
        }
    }
    // The copy leaves the side's list with its pictures; the stamp keeps its own copies.
    if (t) disposeObj(t);
    (**myParam_).flags |= kObjFlagSelected;
    // The pack becomes the selected object again, since selObj(nullptr) above had cleared the
    // selection.
    gSelObj = myParam_;
    (**c).flags &= ~UInt32(kObjFlagSelected);
    fillMemberTable();
    OutputOperationLog("<---- mAppendPic()\n");
}

// Deletes a picture of a member after three checks: the delete cursor has shown long enough, the
// picture is not locked, and the user confirms. force skips the first of these only. Pictures held
// by objects themselves go first, then the one in the stamp.
void PackJudgeControl::deletePictureAll(int column, int row, bool force) {
    if (!force &&
        !(disappearingTime_ && std::chrono::steady_clock::now() - *disappearingTime_ > kDeleteDelay))
        return;
    SymbolObjUni** rec = pack::record(myParam_);
    if (!rec || row < 0 || row >= pack::packEntries(rec)) return;
    OBJ** c = pack::instance(rec, row);
    if (!c) return;
    if ((**c).picNum > column) {
        PicHandle pic = get_copyobjPic(c, SInt16(column));
        const UInt8* marks = pic ? PicReserved0000_(pic) : nullptr;
        // A locked picture ends the call with a message before the question is asked.
        if (marks && (*marks & kPictureMarkLocked)) {
            _Q7N_NSRunAlertPanel(alerts::numberedText(kPictureMessageList, kLockedPictureMessage).c_str(), "",
                                 "OK", nullptr, nullptr);
            return;
        }
    }
    if (_Q7N_NSRunAlertPanel(alerts::numberedText(kQuestionList, kDeletePictureQuestion).c_str(), "", "OK",
                             "Cancel", nullptr) != 1)
        return;
    // own counts the pictures found in the member's own slots. These all go, whatever the column,
    // because the column serves only to pick the picture in the stamp further down.
    int own = 0;
    for (int i = 0; i < (**c).picNum; ++i)
        if (PicHandle pic = obj::picSlot(c, i)) KillPicture(pic), obj::setPicSlot(c, i, nullptr), ++own;
    Write2LogPrintf("-----> deletePictureAll z:%d type:%d numPic:%d column:%d hasSelfPic:%d\n", (**c).stampNo,
                    (**c).kind, (**c).picNum, column, own);
    const SInt16 number = (**c).stampNo;
    // Objects with the same stamp number follow: those on both sides and those inside packs there
    // lose their own pictures and count one picture fewer. Number 0 means no stamp, so other
    // objects without one are left alone.
    if (own && number != 0) {
        auto dropOwn = [&](OBJ** o) {
            for (int i = 0; i < (**o).picNum; ++i)
                if (PicHandle pic = obj::picSlot(o, i)) KillPicture(pic), obj::setPicSlot(o, i, nullptr);
            if ((**o).picNum) --(**o).picNum;
        };
        for (long side : {kSideA, kSideB}) {
            for (OBJ** o = getHeadObjSide(side); o; o = obj::next(o)) {
                if ((**o).stampNo == number) dropOwn(o);
                SymbolObjUni** r = pack::record(o);
                for (long i = 0; r && i < pack::packEntries(r); ++i)
                    if (OBJ** m = pack::instance(r, i); m && (**m).stampNo == number) dropOwn(m);
            }
        }
    }
    // A count above 0 with an empty first slot tells that the pictures come from the stamp and not
    // from the member.
    if ((**c).picNum && !obj::picSlot(c, 0)) {
        // The member shows its stamp's pictures: the picture goes from the stamp itself, and every
        // user of the stamp follows it.
        if (OBJ** stamp = getShapeObj2(number); stamp && column < (**stamp).picNum) {
            release_firstPriorityPics(c);
            cutPicHandle(stamp, SInt16(column));
            update_copyobjPic(stamp);
        }
    }
    Write2LogPrintf("<----- deletePictureAll z:%d type:%d numPic:%d\n", (**c).stampNo, (**c).kind,
                    (**c).picNum);
    fillMemberTable();
}

// ---- Pack copy ----------------------------------------------------------------------------------

void PackJudgeControl::setCopyView(OBJ** object) {
    copyRows_ = pj::copyRows(object);
    fillCopyTable();
    selectCopyRow(0);
}

void PackJudgeControl::fillCopyTable() {
    filling_ = true;
    mTable3_->setRowCount(int(copyRows_.size()));
    for (int r = 0; r < int(copyRows_.size()); ++r) {
        const pj::CopyRow& row = copyRows_[std::size_t(r)];
        // A number of 0 is shown as an empty cell.
        auto* num = new QTableWidgetItem(row.num ? QString::number(row.num) : QString());
        num->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        mTable3_->setItem(r, 0, num);
        auto* check = new QTableWidgetItem();
        check->setFlags(row.copyCheckEnabled
                            ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                            : Qt::ItemIsSelectable);
        check->setCheckState(row.copyCheck ? Qt::Checked : Qt::Unchecked);
        mTable3_->setItem(r, 1, check);
        auto* name1 = new QTableWidgetItem(QString::fromStdString(row.stampName1));
        name1->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        name1->setForeground(row.hidden ? Qt::gray : Qt::black);
        mTable3_->setItem(r, 2, name1);
        mTable3_->setItem(r, 3, new QTableWidgetItem(QString::fromStdString(row.stampName2)));
    }
    filling_ = false;
}

// Keeps edits in copyRows_ only; no stamp is renamed or made until copyAction runs. Column 1 is
// the tick and column 3 the new name.
void PackJudgeControl::copyItemChanged(QTableWidgetItem* item) {
    if (filling_ || !item || item->row() < 0 || std::size_t(item->row()) >= copyRows_.size()) return;
    pj::CopyRow& row = copyRows_[std::size_t(item->row())];
    if (item->column() == 1) row.copyCheck = item->checkState() == Qt::Checked ? 1 : 0;
    if (item->column() == 3) row.stampName2 = item->text().toStdString();
}

// The argument is a member number, not a table row: 0 stands for the pack, and any other number is
// looked up in the rows. If no row has it, the selection stays.
void PackJudgeControl::selectCopyRow(int row) {
    if (!mTable3_ || row < 0 || row >= mTable3_->rowCount()) return;
    filling_ = true;
    for (int r = 0; r < int(copyRows_.size()); ++r)
        if ((row == 0 && r == 0) || (row > 0 && copyRows_[std::size_t(r)].num == row)) mTable3_->selectRow(r);
    filling_ = false;
}

// Tag 1 makes the copy once the names have passed the check, then reads the panel's contents
// again. Tag 2 fills in the new names from those already changed and says so if there was nothing
// to go by, as when the pack is the only row.
void PackJudgeControl::copyAction(int tag) {
    if (tag == 1) {
        if (copyBeforCheck() == 0) {
            ReNewPack();
            reload();
        }
    } else if (tag == 2) {
        if (copyRows_.empty()) return;
        if (pj::spreadNewNames(copyRows_) == 0 || copyRows_.size() == 1)
            _Q7N_NSRunAlertPanel("There was no changed name.", "", "OK", nullptr, nullptr);
        fillCopyTable();
    }
}

// Returns 0 if the names can be used. Otherwise it shows the reason and returns the alert's
// answer, which copyAction takes as a refusal.
int PackJudgeControl::copyBeforCheck() {
    const auto refusal = pj::copyBeforCheck(copyRows_);
    if (!refusal) return 0;
    return _Q7N_NSRunAlertPanel(refusal->message.c_str(), refusal->informative.c_str(), "OK", nullptr,
                                nullptr);
}

// Copies a pack under a new stamp name, along with the ticked members that were given new names.
// The first pass makes the stamps, the second switches the pack and its members over to them and
// gives them fresh pictures. The board's selected object is used if there is one, otherwise the
// panel's pack.
void PackJudgeControl::ReNewPack() {
    OBJ** s = gSelObj ? gSelObj : myParam_;
    if (copyRows_.empty()) return;
    const pj::CopyRow& packRow = copyRows_[0];
    OBJ** oldPack = findStampName((packRow.folderName + packRow.stampName1).c_str());
    if (!oldPack) return;
    const SInt16 oldNumber = (**oldPack).stampNo;
    OBJ** n = addShapeShape(oldPack, (packRow.folderName + packRow.stampName2).c_str());
    if (!n) return;
    // Every new stamp is made before anything is switched over: a copy that cannot make one of
    // them takes back what it made, and the pack and the old stamps stay as they were.
    std::vector<OBJ**> made{n};
    // Keyed by the full new name, so two members given the same new name share one stamp instead
    // of making it twice.
    std::map<std::string, OBJ**> memberStamps;
    for (std::size_t d = 1; d < copyRows_.size(); ++d) {
        const pj::CopyRow& row = copyRows_[d];
        // A member that is not ticked, or whose name was not changed, keeps its old stamp.
        if (!row.copyCheck || row.stampName2 == row.stampName1) continue;
        OBJ** oldMember = findStampName((row.folderName + row.stampName1).c_str());
        const std::string newName = row.folderName + row.stampName2;
        if (!oldMember || memberStamps.count(newName)) continue;
        // A stamp that already has the new name is used as it is. It does not go into made, so
        // taking back a stopped copy leaves it in place.
        OBJ** e = findStampName(newName.c_str());
        if (!e) {
            e = addShapeShape(oldMember, newName.c_str());
            if (!e) {
                Write2LogPrintf("[PackJudgeControl] copy stopped: no stamp %s\n", newName.c_str());
                // The stamps are taken back newest first, which makes the pack's new stamp the
                // last to go.
                for (auto it = made.rbegin(); it != made.rend(); ++it) delOneStamp(*it, 0);
                return;
            }
            made.push_back(e);
        }
        memberStamps[newName] = e;
    }
    // The pack on the board is switched over only if it still carries the old stamp's number.
    if (s && *s && (**s).stampNo == oldNumber) {
        (**s).stampNo = (**n).stampNo;
        boardview::doCapture(gMainWin, s);
        // The pictures that the new stamp took over from the old one are dropped, so it holds only
        // those captured now.
        for (int i = 0; i < (**n).picNum; ++i)
            if (PicHandle pic = obj::picSlot(n, i)) KillPicture(pic), obj::setPicSlot(n, i, nullptr);
        (**n).picNum = 0;
        const short back = rollFlag2AngleNeg((**s).rollFlag);
        for (int i = 0; i < (**s).picNum; ++i) {
            PicHandle pic = obj::picSlot(s, i);
            if (!pic) continue;
            // A stamp keeps its pictures unturned, so those of a turned pack are rolled back. If
            // there is nothing to roll, or rolling fails, a plain duplicate is used. Either way
            // the stamp gets its own handle and the pack keeps its picture.
            PicHandle copy = back ? RollPicture(pic, SInt16(-back)) : nullptr;
            if (!copy) {
                Handle h = reinterpret_cast<Handle>(pic);
                HandToHand(&h);
                copy = reinterpret_cast<PicHandle>(h);
            }
            if (copy) addPic(n, copy);
        }
    }
    SymbolObjUni** sRec = pack::record(s);
    SymbolObjUni** nRec = pack::record(n);
    if (sRec && nRec) {
        for (std::size_t d = 1; d < copyRows_.size(); ++d) {
            pj::CopyRow& row = copyRows_[d];
            if (!row.copyCheck) continue;
            // The tick is cleared as soon as the row is taken up, so a second run does not copy it
            // again.
            row.copyCheck = 0;
            if (row.stampName2 == row.stampName1) continue;
            // Members are numbered from 1 in the copy rows and from 0 in the record.
            const long i = row.num - 1;
            if (i < 0 || i >= pack::packEntries(sRec)) continue;
            const auto planned = memberStamps.find(row.folderName + row.stampName2);
            if (planned == memberStamps.end()) continue;
            OBJ** e = planned->second;
            // The pictures already in the member's stamp make way for the ones captured below.
            for (int k = 0; k < (**e).picNum; ++k)
                if (PicHandle pic = obj::picSlot(e, k)) KillPicture(pic), obj::setPicSlot(e, k, nullptr);
            (**e).picNum = 0;
            // The member is captured under the pack's angle and then set back to 0.
            if (OBJ** h = pack::instance(sRec, i)) {
                (**h).rollAngle = (**s).rollAngle;
                boardview::doCapture(gMainWin, h);
                (**h).rollAngle = 0;
                // The pictures must come back by the pack's turn less the member's own angle in
                // the record. A difference of 0 leaves them as they are.
                const SInt16 turn = SInt16(rollFlag2AngleNeg((**s).rollFlag) - pack::angle(sRec, i));
                for (int k = 0; k < (**h).picNum; ++k) {
                    PicHandle pic = obj::picSlot(h, k);
                    if (!pic) continue;
                    if (turn) {
                        if (PicHandle turned = RollPicture(pic, SInt16(-turn))) {
                            KillPicture(pic);
                            obj::setPicSlot(h, k, turned);
                            pic = turned;
                        }
                    }
                    // HandToHand duplicates the picture, so the stamp and the member do not share
                    // one handle. If that fails, the picture is left out of the stamp.
                    Handle copy = reinterpret_cast<Handle>(pic);
                    if (HandToHand(&copy) == noErr) addPic(e, reinterpret_cast<PicHandle>(copy));
                }
                pack::eraseInstance(sRec, i);
            }
            // The old name and offsets are read before the record is changed, because they are
            // needed below to find the same member in the new pack stamp.
            const std::string oldName(pack::stampName(sRec, i));
            const double ox = pack::offsetX(sRec, i), oy = pack::offsetY(sRec, i);
            pack::setStampNumber(sRec, i, (**e).stampNo);
            pack::setStampName(sRec, i, row.stampName2);
            PrepareCopyobj(s, i, e);
            // Both records are fetched again after PrepareCopyobj, so the loop does not go on with
            // pointers from before that call.
            sRec = pack::record(s);
            nRec = pack::record(n);
            for (long j = 0; nRec && j < pack::packEntries(nRec); ++j) {
                // The entry is matched by its old name and both offsets rather than by index. The
                // name alone would not do, since a pack can hold several members of one stamp.
                if (pack::stampName(nRec, j) == oldName && pack::offsetX(nRec, j) == ox &&
                    pack::offsetY(nRec, j) == oy) {
                    pack::setStampNumber(nRec, j, (**e).stampNo);
                    pack::setStampName(nRec, j, row.stampName2);
                }
            }
        }
    }
    selectShape(n);
}

int PackJudgeControl::canNewDidChange() {
    // The selected object is asked about if it has a pack record, otherwise the panel's pack.
    return pj::canNewDidChange(copyRows_, gSelObj && pack::record(gSelObj) ? gSelObj : myParam_);
}

// ---- Heights ------------------------------------------------------------------------------------

void PackJudgeControl::buildHeightSheet() {
    auto* sheet = new QDialog(window_.data());
    sheet->setObjectName("HEIGHT_SETTING");
    auto* grid = new QGridLayout(sheet);
    const char* names[] = {"upper", "std", "lower"};
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(label(names[i]), sheet), i, 0);
        auto* field = new QLineEdit(sheet);
        setTag(field, 101 + i);
        grid->addWidget(field, i, 1);
    }
    auto* by2D = new QCheckBox(label("measure"), sheet);
    setTag(by2D, 104);
    grid->addWidget(by2D, 3, 0, 1, 2);
    auto* ok = new QPushButton(label("ok"), sheet);
    setTag(ok, 1);
    auto* cancel = new QPushButton(label("cancel"), sheet);
    setTag(cancel, 2);
    grid->addWidget(ok, 4, 0);
    grid->addWidget(cancel, 4, 1);
    connect(ok, &QPushButton::clicked, sheet, [this] {
        if (heightRunning_) heightRunning_->exit(1);
    });
    connect(cancel, &QPushButton::clicked, sheet, [this] {
        if (heightRunning_) heightRunning_->exit(2);
    });
    // Escape and the close box arrive here and count as cancel. Without this the dialog would
    // vanish while HeightSetting went on waiting.
    connect(sheet, &QDialog::rejected, sheet, [this] {
        if (heightRunning_) heightRunning_->exit(2);
    });
    heightWindow_ = sheet;
}

// Shows the heights of an object and writes them back only if ok was pressed. Returns 1 for ok, 2
// for cancel, and 0 if there is no object or no panel window. The dialog is made at the first call
// and reused.
int PackJudgeControl::HeightSetting(OBJ** object) {
    if (!object || !*object || !window_) return 0;
    if (!heightWindow_) buildHeightSheet();
    myoh_ = object;
    heights_ = pj::heightsOf(object);
    // Finds a field by its tag. The result is used unchecked below, so the tags here must match
    // those given in buildHeightSheet.
    auto field = [this](int tag) {
        for (QLineEdit* f : heightWindow_->findChildren<QLineEdit*>())
            if (f->property("tag").toInt() == tag) return f;
        return static_cast<QLineEdit*>(nullptr);
    };
    field(101)->setText(QString::number(heights_.upper));
    field(102)->setText(QString::number(heights_.standard));
    field(103)->setText(QString::number(heights_.lower));
    QCheckBox* by2D = heightWindow_->findChild<QCheckBox*>();
    by2D->setChecked(heights_.measureBy2DNG != 0);
    gHitObj = nullptr;
    heightWindow_->setWindowModality(Qt::WindowModal);
    heightWindow_->show();
    QEventLoop loop;
    heightRunning_ = &loop;
    const int code = loop.exec();
    heightRunning_ = nullptr;
    if (code == 1) {
        heights_ = {field(101)->text().toDouble(), field(102)->text().toDouble(),
                    field(103)->text().toDouble(), SInt16(by2D->isChecked() ? 1 : 0)};
        pj::applyHeights(object, heights_);
    }
    heightWindow_->hide();
    if (window_->isVisible()) window_->activateWindow();
    return code;
}

} // namespace q7n::params
