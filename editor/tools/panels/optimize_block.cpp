// The block renumbering window.
#include "editor/tools/panels/optimize_block.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

#include "editor/boardview/board_blocks.h"
#include "editor/boardview/view_hooks.h"
#include "model/objects/obj_lists.h"
#include "platform/cocoa/small_controls.h"

namespace q7n::edit {
namespace {

// The eight block colours, 16-bit red, green and blue.
constexpr std::array<std::array<unsigned, 3>, 8> kColorTable = {{{0xC51D, 0x519F, 0x09DC},
                                                                 {0xFD6F, 0xCAE9, 0x88DB},
                                                                 {0xFFFF, 0xB0A4, 0xD702},
                                                                 {0xFD6F, 0xFD6B, 0x0513},
                                                                 {0x04DE, 0xF332, 0x0CCD},
                                                                 {0x47AF, 0xBF81, 0xFFFF},
                                                                 {0xD4FC, 0xB852, 0xFFFF},
                                                                 {0x851E, 0x82EC, 0x8120}}};

// The position in this list is the tag stored in the menu action, and contextMenuAction hands it
// on to autoNumberBlocks as the numbering style, so the order must not change.
const char* const kCornerMenu[4] = {"Horizontal, reading style", "Vertical, reading style",
                                    "Horizontal, snake style", "Vertical, snake style"};

// A null rectangle stands for "nothing collected yet", so it must not pull the union towards the
// origin.
QRectF united(const QRectF& a, const QRectF& b) {
    if (a.isNull()) return b;
    if (b.isNull()) return a;
    return a.united(b);
}

} // namespace

// Colours repeat every eight blocks: block 1 gives (1 + 7) % 8 = 0, block 8 gives 7 and block 9
// gives 0 again. The corner entries have negative numbers and are taken out first as white. Only
// the high byte of each 16-bit component is used, so 0xC51D becomes 0xC5 / 255, about 0.77.
QColor OptimizeBlock::blockColorAtIndex(long n, double alpha) {
    if (n < 0) return QColor::fromRgbF(1, 1, 1, float(alpha));
    const auto& c = kColorTable[std::size_t((n + 7) % 8)];
    return QColor::fromRgbF(float((c[0] >> 8) / 255.0), float((c[1] >> 8) / 255.0),
                            float((c[2] >> 8) / 255.0), float(alpha));
}

BlockView::BlockView(OptimizeBlock* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    setMinimumSize(360, 260);
}

// Fits the whole map into the widget less a 7-pixel margin, with one scale for both axes, and
// centres it. At 360 x 260 the area is 346 x 246; a 200 x 100 map gets k = min(1.73, 2.46) = 1.73,
// is drawn 346 x 173 and starts at y = 43.5. An empty map gives a null rectangle, which contains
// no point and so takes no mouse press.
QRectF BlockView::mapped(const QRectF& r) const {
    const QRectF area = QRectF(rect()).adjusted(7, 7, -7, -7);
    const QRectF& whole = owner_->wholeRect();
    if (whole.width() <= 0 || whole.height() <= 0) return {};
    const double k = std::min(area.width() / whole.width(), area.height() / whole.height());
    const double ox = area.x() + (area.width() - whole.width() * k) / 2;
    const double oy = area.y() + (area.height() - whole.height() * k) / 2;
    // y grows upward on the map.
    return QRectF(ox + (r.x() - whole.x()) * k, oy + (whole.bottom() - r.bottom()) * k, r.width() * k,
                  r.height() * k);
}

void BlockView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0, 2, -4, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 51));
    p.drawRoundedRect(frame.translated(2, 2), 6, 6);
    p.setBrush(Qt::white);
    p.drawRoundedRect(frame, 6, 6);
    const auto& entries = owner_->entries();
    const auto& rects = owner_->rects();
    // Drawn from the last entry to the first, so entry 0 ends up on top. As the entries are sorted
    // by new number, corners lie over blocks and low numbers over high ones. mousePressEvent
    // searches forwards and so hits what is seen on top; change both directions together.
    for (std::size_t k = entries.size(); k-- > 0;) {
        const QRectF r = mapped(rects[k]);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(OptimizeBlock::blockColorAtIndex(entries[k].newBlockNo, 0.5));
        p.drawRect(r);
        if (entries[k].newBlockNo <= 0) continue;
        const QString label = QStringLiteral("No.%1").arg(entries[k].newBlockNo);
        QFont f(QStringLiteral("Helvetica"));
        f.setPointSize(10);
        p.setFont(f);
        const QSizeF size = QFontMetricsF(f).size(0, label) + QSizeF(10, 3);
        const QRectF plate(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2,
                           size.width(), size.height());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 77));
        p.drawRoundedRect(plate, 10, plate.height() / 2);
        p.setPen(QColor(255, 255, 255, 230));
        p.drawText(plate, Qt::AlignCenter, label);
    }
}

void BlockView::mousePressEvent(QMouseEvent* event) {
    const auto& rects = owner_->rects();
    for (std::size_t k = 0; k < rects.size(); ++k) {
        if (!mapped(rects[k]).contains(event->position())) continue;
        // Must come before the menu action: contextMenuAction gets just a tag and works on the
        // selected entry.
        owner_->select(int(k));
        QMenu menu(this);
        // This refers into the owner's vector, which contextMenuAction replaces when it sorts, so
        // it must not be read after that call.
        const BlockEntry& e = owner_->entries()[k];
        if (e.newBlockNo < 0) {
            for (int tag = 0; tag < 4; ++tag)
                menu.addAction(QString::fromUtf8(kCornerMenu[tag]))->setData(tag);
        } else {
            for (long n = 1; n <= owner_->maxBlock(); ++n) {
                QAction* a = menu.addAction(QString::number(n));
                // The offset of 100 keeps block numbers apart from the corner styles 0 to 3: block
                // 3 is sent as 103.
                a->setData(int(n + 100));
                a->setCheckable(true);
                a->setChecked(n == e.newBlockNo);
            }
        }
        if (QAction* chosen = menu.exec(event->globalPosition().toPoint()))
            owner_->contextMenuAction(chosen->data().toInt());
        update();
        return;
    }
}

// A negative count is raised to 0, because setup() uses it as a vector size.
OptimizeBlock::OptimizeBlock(long maxBlock) : maxBlock_(std::max(0L, maxBlock)) {
    setObjectName(QStringLiteral("OptimizeBlock"));
    setWindowTitle(QStringLiteral("Block"));
    auto* layout = new QVBoxLayout(this);
    view_ = new BlockView(this, this);
    layout->addWidget(view_, 1);
    auto* row = new QHBoxLayout;
    // OK and Cancel end the dialog with results 1 and 0, while Reset leaves it open.
    const std::array<std::pair<const char*, int>, 3> buttons = {{{"Reset", 3}, {"Cancel", 2}, {"OK", 1}}};
    row->addStretch(1);
    for (auto [title, tag] : buttons) {
        auto* b = new QPushButton(QString::fromUtf8(title), this);
        b->setProperty("tag", tag);
        connect(b, &QPushButton::clicked, this, [this, tag = tag] { myAction(tag); });
        row->addWidget(b);
    }
    layout->addLayout(row);
    setup();
}

// Rebuilds the map from the object list: one rectangle for each block number, then four corner
// handles. Each object adds a rectangle reaching a full tvRect width and height to either side of
// its position: with a width of 40, an object at x = 100 covers 60 to 140. A block without objects
// keeps a null rectangle but still gets an entry.
void OptimizeBlock::setup() {
    entries_.clear();
    rects_.clear();
    const double growX = double(tvRect.right - tvRect.left), growY = double(tvRect.bottom - tvRect.top);
    std::vector<QRectF> blocks(static_cast<std::size_t>(maxBlock_));
    QRectF whole;
    for (long n = 1; n <= maxBlock_; ++n) {
        QRectF r;
        for (OBJ** o = getHeadObj(); o; o = obj::next(o)) {
            if ((**o).blockNo != n) continue;
            r = united(r, QRectF((**o).moveX - growX, (**o).moveY - growY, 2 * growX, 2 * growY));
        }
        blocks[std::size_t(n - 1)] = r;
        whole = united(whole, r);
    }
    // Taken before the loop below widens the whole rectangle, or later corners would drift
    // outwards. With x from 0 to 200 and growX 40, the right handles cover 180 to 220 and the
    // whole becomes -20 to 220. After the mirroring and the y flip, entries -1 to -4 show at upper
    // left, lower left, upper right and lower right.
    const QPointF corners[4] = {{whole.right(), whole.bottom()},
                                {whole.right(), whole.top()},
                                {whole.left(), whole.bottom()},
                                {whole.left(), whole.top()}};
    std::array<QRectF, 4> cornerRects;
    for (int k = 0; k < 4; ++k) {
        cornerRects[std::size_t(k)] =
            QRectF(corners[k].x() - growX / 2, corners[k].y() - growY / 2, growX, growY);
        whole = united(whole, cornerRects[std::size_t(k)]);
    }
    whole_ = whole;
    // The map mirrors x inside the whole rectangle: the board is seen from the camera's side.
    auto mirrored = [this](const QRectF& r) {
        if (r.isNull()) return r;
        // With the whole from -20 to 220, a rectangle from 0 to 60 gets left = -20 + |60 - 220| =
        // 140 and so covers 140 to 200.
        const double left = whole_.x() + std::fabs(r.right() - whole_.right());
        return QRectF(left, r.y(), r.width(), r.height());
    };
    auto add = [&](long number, const QRectF& r) {
        const QRectF m = mirrored(r);
        // The centre stored is that of the mirrored rectangle, so the numbering works with x as
        // seen on the map, while y still grows upward.
        entries_.push_back({number, number, m.center().x(), m.center().y(), false});
        rects_.push_back(m);
    };
    for (long n = 1; n <= maxBlock_; ++n) add(n, blocks[std::size_t(n - 1)]);
    for (int k = 0; k < 4; ++k) add(-1 - k, cornerRects[std::size_t(k)]);
    sortEntries();
    modify_ = false;
}

// Sorts an index list instead of the entries, so that entries_ and rects_ are rearranged alike;
// the view pairs them by position. Positions change here, so the selection is dropped.
void OptimizeBlock::sortEntries() {
    std::vector<std::size_t> order(entries_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
        return entries_[a].newBlockNo < entries_[b].newBlockNo;
    });
    std::vector<BlockEntry> e;
    std::vector<QRectF> r;
    for (std::size_t i : order) {
        e.push_back(entries_[i]);
        r.push_back(rects_[i]);
    }
    entries_ = std::move(e);
    rects_ = std::move(r);
    selected_ = -1;
}

// Changes only the new numbers held in this window; the objects stay as they are until runModal
// writes them. Tags above 100 need a block entry and tags 0 to 3 a corner entry. Other
// combinations, and picking the number a block already has, return without setting modify_.
void OptimizeBlock::contextMenuAction(int tag) {
    if (selected_ < 0 || std::size_t(selected_) >= entries_.size()) return;
    const BlockEntry chosen = entries_[std::size_t(selected_)];
    if (tag > 100) {
        const long to = tag - 100;
        if (chosen.newBlockNo <= 0 || to == chosen.newBlockNo) return;
        // The model sorts the entries itself; the rectangles go with their entries by old number.
        std::vector<BlockEntry> moved = entries_;
        replaceBlockNo(moved, chosen.newBlockNo, to);
        for (BlockEntry& e : entries_)
            for (const BlockEntry& m : moved)
                if (m.blockNo == e.blockNo) e.newBlockNo = m.newBlockNo;
    } else if (tag >= 0 && tag <= 3 && chosen.newBlockNo < 0) {
        // Worked on as a copy and merged back by old number, which is unique to each entry and
        // stays fixed, so the result does not depend on the order autoNumberBlocks leaves.
        std::vector<BlockEntry> numbered = entries_;
        autoNumberBlocks(numbered, chosen.newBlockNo, tag);
        for (BlockEntry& e : entries_)
            for (const BlockEntry& m : numbered)
                if (m.blockNo == e.blockNo) e.newBlockNo = m.newBlockNo;
    } else {
        return;
    }
    sortEntries();
    modify_ = true;
    if (view_) view_->update();
}

void OptimizeBlock::myAction(int tag) {
    switch (tag) {
    case 1:
        done(1);
        break;
    case 2:
        done(0);
        break;
    case 3:
        // The old numbers are those read in setup(), so this undoes all renumbering since the
        // window was made.
        for (BlockEntry& e : entries_) e.newBlockNo = e.blockNo;
        sortEntries();
        modify_ = false;
        if (view_) view_->update();
        break;
    default:
        break;
    }
}

long OptimizeBlock::runModal() {
    const int result = exec();
    hide();
    // With blocks 1 and 2 exchanged, the sorted entries give setBlockNo(2, 1) and then
    // setBlockNo(1, 2); unless objects already done were passed over, the second call would turn
    // the first group back to 2.
    if (result != 1) return 0;
    // Each object is renumbered once in the pass (its pass mark), so exchanges come out right.
    for (const BlockEntry& e : entries_)
        if (e.blockNo > 0) boardview::setBlockNo(int(e.blockNo), int(e.newBlockNo));
    return 1;
}

// Without an application the answer is 0, the same as for Cancel, so the caller sees no
// renumbering.
long Open_OptimizeBlock_Win(long maxBlock) {
    if (!QApplication::instance()) return 0;
    OptimizeBlock window(maxBlock);
    if (const QWidget* active = QApplication::activeWindow())
        window.move(active->geometry().center() - QPoint(window.width() / 2, window.height() / 2));
    return window.runModal();
}

void registerOptimizeBlockWindow() {
    boardview::viewHooks().Open_OptimizeBlock_Win = [](long maxBlock) {
        return Open_OptimizeBlock_Win(maxBlock);
    };
}

} // namespace q7n::edit
