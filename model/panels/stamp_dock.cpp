// The stamp dock: its cell table, the opening and closing as the pointer comes and goes, and the
// translucent window that draws the cells.
//
// Invariants: gDockContent holds kDockCellCount cells once made; a cell owns its picture and its
// image (both null for an empty cell); the stamp cells 5 to 7 are packed to the front, so an empty
// stamp cell is followed only by empty ones. gMyDockWin is the dock window or null.
#include "model/panels/stamp_dock.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cstring>

#include "model/stamps/stamp_life.h"
#include "model/stamps/stamp_store.h"
#include "platform/qd/pictures.h"
#include "platform/system/clock.h"
#include "platform/toolbox/input_state.h"
#include "platform/toolbox/pictures.h"
#include "platform/toolbox/port_scopes.h"
#include "platform/toolbox/quickdraw.h"
#include "platform/ui/control_utilities.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "ui/panels/my_ditl.h"
#include "ui/window.h"

// Runs the dock as a polled step instead of by window events. OpenCloseMyDock reads the pointer,
// writes the geometry into gDockLayout, and opens, repaints or removes the window; painting reads
// that same layout, so the drawn cells and the hit-tested cells agree. A mouse press merely sets
// gMyDockClick, which the next step turns into a cell number or the clear menu. Adding, choosing
// and clearing stamps change the cell table, and the following step counts the cells again.
Q7N_HOOK_BAG(q7n::model::StampDockHooks)

DockContent* gDockContent = nullptr;
// Set by the window's mouse press and consumed by the next OpenCloseMyDock.
UInt8 gMyDockClick = 0;
// The current side of a cell in pixels, written by layOutDock.
short gMyDockDice = 66;
// 3 puts the dock at the right edge of the screen; any other value is laid out along the bottom.
short dockOrientation = 3;

namespace {

using q7n::hooks::Hooks;
using q7n::model::StampDockHooks;

constexpr int kDockToolCount = 5;
constexpr short kDockLargestCell = 66;
constexpr short kDockSmallestCell = 32;
constexpr short kDockLabelMargin = 80;
constexpr short kDockEdge = 4;
// A quarter of a second at sixty ticks a second.
constexpr UInt32 kDockOpeningTicks = 15;
// One hour at sixty ticks a second; showing the dock shortens the wait, see the end of
// OpenCloseMyDock.
constexpr UInt32 kDockOrientationTicks = 216000;
constexpr short kDockStampPictureSize = 64;
// Returned by InputNum in place of a number when the input hook reports false.
constexpr long kInputNumCancelled = 2147483647L;

struct DockTool {
    const char* name;
    short pictureId;
};
constexpr DockTool tabDockContent[kDockToolCount] = {
    {"Select", 2200}, {"Rectangle", 2201}, {"Oval", 2202}, {"Polygon", 2203}, {"Stamp", 2204}};

// What the last step laid out, for the window's drawing.
struct DockLayout {
    Rect strip{0, 0, 0, 0};
    Rect window{0, 0, 0, 0};
    short cell = kDockLargestCell;
    int cells = 0;
    // The pointer as the last step saw it, moved far off the screen when the dock is inactive, so
    // painting then finds no hovered cell.
    Point pointer{};
    short orientation = 3;
};
DockLayout gDockLayout;

// The remembered values of OpenCloseMyDock.
UInt32 orientationTick = 0;
// The earliest tick at which the dock may open.
UInt32 intick = 0;
short dockSelect = 0; // the hovered cell number
// Set by a click at the edge; holds back requests until the pointer has left.
bool lastinOpen = false;

// An image of the picture drawn into a world of its own frame's size (A,R,G,B in memory).
QImage* dockImageOf(PicHandle picture) {
    // The caller owns the returned image. Null comes back for a missing picture, an empty frame or
    // a failed world.
    if (!picture || !*picture) return nullptr;
    Rect frame{};
    QDGetPictureBounds(picture, &frame);
    // Moved to the origin, right and bottom become the width and height: left 10, right 74 turns
    // into 0 and 64.
    OffsetRect(&frame, short(-frame.left), short(-frame.top));
    if (EmptyRect(&frame)) return nullptr;
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &frame, nullptr, nullptr, 0) != noErr || !world) return nullptr;
    {
        // The inner block ends this scope before DisposeGWorld, so the world is no longer the
        // current port when it goes.
        const q7n::qd::SavedGWorld saved(world);
        EraseRect(&frame);
        DrawPicture(picture, &frame);
    }
    const int w = frame.right, h = frame.bottom;
    auto* image = new QImage(w, h, QImage::Format_ARGB32);
    PixMapHandle pm = GetGWorldPixMap(world);
    const auto* base = reinterpret_cast<const UInt8*>(GetPixBaseAddr(pm));
    // A row may be padded beyond 4 * w bytes, so rows are stepped by this value and not by the
    // width.
    const long rowBytes = GetPixRowBytes(pm);
    for (int y = 0; y < h; ++y) {
        const UInt8* row = base + y * rowBytes;
        auto* out = reinterpret_cast<QRgb*>(image->scanLine(y));
        // Byte 0 of each pixel is skipped and qRgb sets full alpha, so the image is opaque.
        for (int x = 0; x < w; ++x) out[x] = qRgb(row[4 * x + 1], row[4 * x + 2], row[4 * x + 3]);
    }
    DisposeGWorld(world);
    return image;
}

// Only stamp cells are released: a tool cell's picture is the shared resource picture.
void releaseDockCell(DockContent& cell) {
    if (cell.cellPicture) KillPicture(cell.cellPicture);
    delete cell.cellImage;
    // The reset drops the dead pointers and marks the cell empty, as a null cellPicture is the
    // test for that everywhere here.
    cell = DockContent{};
}

void makeDockTable() {
    // An existing table is kept, so callers may call this freely before using the cells.
    if (gDockContent) return;
    gDockContent = new DockContent[kDockCellCount];
    for (int i = 0; i < kDockToolCount; ++i) {
        DockContent& cell = gDockContent[i];
        cell.pictureId = tabDockContent[i].pictureId;
        std::snprintf(cell.cellName, sizeof cell.cellName, "%s", tabDockContent[i].name);
        cell.cellActive = 1;
        cell.cellPicture = GetPicture(cell.pictureId);
        cell.cellImage = dockImageOf(cell.cellPicture);
    }
}

// The count also serves as the end of the drawn range: five tools and one stamp give 6, cells 0 to
// 5. This relies on the stamp cells being packed.
int dockCellsWithPicture() {
    int n = 0;
    for (int i = 0; i < kDockCellCount; ++i)
        if (gDockContent[i].cellPicture) ++n;
    return n;
}

// The stamp cells packed to the front again after cells were released.
void packDockStampCells() {
    int to = kDockFirstStampCell;
    for (int from = kDockFirstStampCell; from < kDockCellCount; ++from) {
        if (!gDockContent[from].cellPicture) continue;
        // With cell 5 empty, A in 6 and B in 7, A moves to 5 and B to 6, keeping their order. A
        // cell already in place is skipped, as clearing it after the copy would lose it.
        if (from != to) {
            gDockContent[to] = gDockContent[from];
            // Cleared, not released: the copy above has taken over the picture and image pointers.
            gDockContent[from] = DockContent{};
        }
        ++to;
    }
}

// The rectangle of cell i along the strip.
Rect dockCellRect(const DockLayout& l, int i) {
    Rect r = l.strip;
    if (l.orientation == 3) {
        // Cells adjoin without gaps: with the strip's top at 22 and a side of 66, cell 2 spans 154
        // to 220.
        r.top = short(l.strip.top + i * l.cell);
        r.bottom = short(r.top + l.cell);
    } else {
        r.left = short(l.strip.left + i * l.cell);
        r.right = short(r.left + l.cell);
    }
    return r;
}

// Needed because a cell never shrinks below kDockSmallestCell, so many cells can overrun a short
// strip. Callers stop at the first that does not fit.
bool dockCellFits(const DockLayout& l, const Rect& r) {
    return l.orientation == 3 ? r.bottom <= l.strip.bottom : r.right <= l.strip.right;
}

// The picture's frame scaled to fit the square with its proportions kept, centred.
QRectF dockFitted(const QImage& image, const QRectF& square) {
    // The smaller ratio wins: a 64 by 32 image in a 62 by 62 square scales by 0.96875 to 62 by 31.
    // The lower bound of 1 avoids dividing by zero.
    const double scale =
        std::min(square.width() / std::max(1, image.width()), square.height() / std::max(1, image.height()));
    const double w = image.width() * scale, h = image.height() * scale;
    return QRectF(square.center().x() - w / 2, square.center().y() - h / 2, w, h);
}

class MyDockWin : public QWidget {
public:
    MyDockWin() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint) {
        setAttribute(Qt::WA_TranslucentBackground);
        // Keeps the active window active when the dock appears under the pointer.
        setAttribute(Qt::WA_ShowWithoutActivating);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Only recorded here; the Control key, the menu and the choice are handled in the polled
        // step.
        gMyDockClick = 1;
        event->accept();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Source mode replaces the pixels, so the transparent fill wipes the previous drawing;
        // blended over it, the fill would change nothing.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const DockLayout& l = gDockLayout;
        // The layout is in screen coordinates. With the window's left at 1774 and the strip's at
        // 1854, the strip is drawn from 80, leaving the label margin free.
        const QPoint origin(l.window.left, l.window.top);
        auto local = [&](const Rect& r) {
            return QRectF(r.left - origin.x(), r.top - origin.y(), r.right - r.left, r.bottom - r.top);
        };
        p.setOpacity(0.2);
        p.fillRect(local(l.strip), QColor::fromRgbF(0.5f, 0.5f, 1.0f));
        p.setOpacity(1.0);
        for (int i = 0; i < l.cells && gDockContent; ++i) {
            const Rect cellRect = dockCellRect(l, i);
            if (!dockCellFits(l, cellRect)) break;
            drawCell(p, gDockContent[i], local(cellRect), PtInRect(l.pointer, &cellRect));
        }
    }

private:
    // DrawPictureMyDock: the picture fitted into the cell, the hovered active cell framed, the
    // label beside it in the margin.
    void drawCell(QPainter& p, const DockContent& cell, QRectF square, bool hovered) {
        // One pixel off every side turns a 66-pixel cell into 64, the size of a stored stamp
        // picture, so that is drawn unscaled at the largest cell.
        square.adjust(1, 1, -1, -1);
        if (cell.cellImage) {
            p.setOpacity(cell.cellActive ? 0.8 : 0.4);
            p.drawImage(dockFitted(*cell.cellImage, square), *cell.cellImage);
            p.setOpacity(1.0);
        }
        // An inactive cell under the pointer still gets its label, though no frame.
        if (!hovered) return;
        if (cell.cellActive) {
            p.setOpacity(0.8);
            p.setPen(QPen(Qt::red, 3));
            p.drawRect(square.adjusted(1, 1, -1, -1));
            p.setOpacity(1.0);
        }
        QFont font = p.font();
        font.setPixelSize(20);
        p.setFont(font);
        const bool right = gDockLayout.orientation == 3;
        const QRectF label = right ? QRectF(square.left() - kDockLabelMargin, square.top(),
                                            kDockLabelMargin - 4, square.height())
                                   : QRectF(square.left(), square.top() - kDockLabelMargin,
                                            square.width() * 3, kDockLabelMargin - 4);
        const QString text = QString::fromUtf8(cell.cellName);
        const int align = int(right ? Qt::AlignRight : Qt::AlignLeft) | int(Qt::AlignVCenter);
        // The grey copy is a shadow, two pixels off, and must be drawn before the black text.
        p.setPen(QColor(128, 128, 128, 160));
        p.drawText(label.translated(2, 2), align, text);
        p.setPen(Qt::black);
        p.drawText(label, align, text);
    }
};

MyDockWin* gMyDockWin = nullptr;

// Expects the screen, the menu bar height, the number of cells and the orientation; it must run
// before the window is opened or hit-tested, since both use gDockLayout.
void layOutDock(const Rect& s, short m, int n, short orientation) {
    DockLayout& l = gDockLayout;
    l.orientation = orientation;
    l.cells = n;
    // An empty dock is laid out as if it had one cell, which avoids a division by zero.
    const int count = std::max(1, n);
    if (orientation == 3) {
        const short bottom = short(s.bottom - kDockLargestCell);
        // For a screen 600 high, a menu bar of 22 and 8 cells: bottom is 534, and 534 - 44 = 490
        // shared by 8 gives 61, within the 32 to 66 limits.
        l.cell = short(
            std::clamp((bottom - (s.top + 2 * m)) / count, int(kDockSmallestCell), int(kDockLargestCell)));
        l.strip = Rect{short(s.top + m), short(s.right - l.cell), bottom, s.right};
        l.window = l.strip;
        // The window is wider than the strip so the labels have room beside the cells; the strip
        // alone holds the cells.
        l.window.left = short(l.window.left - kDockLabelMargin);
    } else {
        l.cell = short(std::clamp((s.right - s.left) / count, int(kDockSmallestCell), int(kDockLargestCell)));
        l.strip = Rect{short(s.bottom - l.cell), s.left, s.bottom, s.right};
        l.window = l.strip;
        l.window.top = short(l.window.top - kDockLabelMargin);
    }
    gMyDockDice = l.cell;
}

bool pointerAtDockEdge(const Rect& s, Point pt, short orientation) {
    // On a screen whose right is 1920, the pointer counts as at the edge from 1917 on.
    return orientation == 3 ? pt.h > s.right - kDockEdge : pt.v > s.bottom - kDockEdge;
}

void openDockWindow() {
    const Rect& r = gDockLayout.window;
    gMyDockWin = new MyDockWin;
    gMyDockWin->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
    gMyDockWin->show();
    gMyDockWin->raise();
    // A press left over from before must not choose a cell in the new window.
    gMyDockClick = 0;
}

// The pop-up menu of the Control-click ("Clear stamp info"); the chosen item (1) or -1.
long clearMenu(QWidget* window) {
    static const char* const kItems[] = {"Clear stamp info", nullptr};
    q7n::ui::MyDITL menu;
    return menu.doPopUpMenuVuzo(window, kItems, -1);
}

} // namespace

// Must be called repeatedly, since the opening delay and the clicks are worked out across calls.
// Returns the clicked cell's number counted from 1, or 0 when nothing was chosen.
short OpenCloseMyDock(unsigned char active) {
    if (!q7n::ui::menuBarVisible()) return 0;
    const Rect s = q7n::ui::mainScreen();
    auto& input = q7n::input::inputState();
    input.poll();
    Point pointer = input.mouse();
    const UInt32 now = q7n::time::ticks();
    if (now >= orientationTick) {
        dockOrientation = GetDockOrientation();
        orientationTick = now + kDockOrientationTicks;
    }
    int n = 0;
    if (!gDockContent) {
        makeDockTable();
        n = 7;
    } else {
        n = dockCellsWithPicture();
    }
    // Laid out anew at every step, as the screen, the menu bar or the number of cells may have
    // changed.
    layOutDock(s, GetMBarHeight_(), n, dockOrientation);
    const DockLayout& l = gDockLayout;

    bool atEdge = pointerAtDockEdge(s, pointer, l.orientation);
    // The edge alone is not enough: the pointer must also be within the dock's length, so the
    // screen edge beyond the strip opens nothing.
    bool request = atEdge && PtInRect(pointer, &l.window);
    if (!request) lastinOpen = false;
    request = request && !lastinOpen;
    // Away from the edge, every step pushes intick ahead. Last away at tick 100, it stands at 115:
    // a step at 105 is refused, one at 115 opens the dock. An open window skips this delay.
    if (!gMyDockWin) {
        // A pointer that only passes the edge does not open the dock.
        if (!request)
            intick = now + kDockOpeningTicks;
        else if (now < intick)
            request = false;
    }

    short result = 0;
    if (gMyDockWin && gMyDockClick) {
        // Cleared before the menu runs, so one press is handled once.
        gMyDockClick = 0;
        if (checkKey(kKeyMaskControl)) {
            if (clearMenu(gMyDockWin) == 1) clearStampMyDock();
            return 0;
        }
        // After a click at the edge the dock stays shut until the pointer has left the edge once.
        if (atEdge) lastinOpen = true;
        request = request && !lastinOpen;
        // Either click gets here with request false: at the edge lastinOpen has just cleared it,
        // and elsewhere it was false already.
        if (!request) result = dockSelect;
    }
    if (!active) {
        atEdge = request = false;
        dockSelect = 0;
        // A point outside the strip, so the test below removes an open window. A result already
        // taken from a click is still returned.
        pointer = Point{-32000, -32000};
    }
    gDockLayout.pointer = pointer;
    if (!request) {
        // Once open, the dock survives the pointer leaving the edge as long as it stays on the
        // strip; the label margin does not hold it open.
        if (gMyDockWin && !PtInRect(pointer, &l.strip)) removeDockWin();
        return result;
    }
    if (!gMyDockWin) openDockWindow();
    for (int i = 0; i < l.cells && i < kDockCellCount; ++i) {
        const Rect r = dockCellRect(l, i);
        // The same stop as in the painting, so a cell that is not drawn cannot be chosen.
        if (!dockCellFits(l, r)) break;
        // The whole cell counts: the pointer rides the screen's last pixels.
        if (PtInRect(pointer, &r) && gDockContent[i].cellActive) dockSelect = short(i + 1);
    }
    gMyDockWin->update();
    // Makes the next step read the orientation again, so a change is noticed while the dock is in
    // use.
    orientationTick = now;
    return result;
}

void switchStampMyDock(short index) {
    if (!gDockContent) return;
    // This index counts from 0, while OpenCloseMyDock returns numbers from 1. Values out of range
    // are moved to the nearest cell.
    index = short(std::clamp(int(index), 0, kDockCellCount - 1));
    DockContent& cell = gDockContent[index];
    if (!cell.cellPicture) return;
    if (OBJ** stamp = findStampName(cell.cellName)) {
        Hooks<StampDockHooks>::get().selectStampTool();
        // The stamp made current for placing.
        selectShape(stamp);
        return;
    }
    // A copy, because releasing a cell clears the name that cell refers to while the loop still
    // compares against it.
    const std::string gone = cell.cellName;
    for (int i = kDockFirstStampCell; i < kDockCellCount; ++i)
        if (gDockContent[i].cellPicture && gone == gDockContent[i].cellName) releaseDockCell(gDockContent[i]);
    packDockStampCells();
}

void addMyDock(const char* name) {
    if (!name || !*name) return;
    // A stamp can be added before the dock has first been shown.
    makeDockTable();
    for (int i = kDockFirstStampCell; i < kDockCellCount; ++i) {
        if (!gDockContent[i].cellPicture || std::strcmp(gDockContent[i].cellName, name) != 0) continue;
        // Already shown: to the front, the others keep their order.
        std::rotate(gDockContent + kDockFirstStampCell, gDockContent + i, gDockContent + i + 1);
        return;
    }
    OBJ** stamp = getStampWithName(name);
    if (!stamp || (**stamp).picNum <= 0) return;
    PicHandle picture = q7n::obj::picSlot(stamp, 0);
    Rect frame{};
    if (!picture || !*picture || EmptyRect(QDGetPictureBounds(picture, &frame))) return;

    const Rect square{0, 0, kDockStampPictureSize, kDockStampPictureSize};
    GWorldPtr world = nullptr;
    if (NewGWorld(&world, 32, &square, nullptr, nullptr, 0) != noErr || !world) return;
    // A 128 by 32 picture scales by 0.5 to 64 by 16 and is centred from top 24 to bottom 40.
    // Smaller pictures are enlarged.
    const double scale = std::min(double(kDockStampPictureSize) / std::max(1, frame.right - frame.left),
                                  double(kDockStampPictureSize) / std::max(1, frame.bottom - frame.top));
    const short w = short((frame.right - frame.left) * scale), h = short((frame.bottom - frame.top) * scale);
    const Rect fitted{short((kDockStampPictureSize - h) / 2), short((kDockStampPictureSize - w) / 2),
                      short((kDockStampPictureSize - h) / 2 + h), short((kDockStampPictureSize - w) / 2 + w)};
    {
        const q7n::qd::SavedGWorld saved(world);
        EraseRect(&square);
        DrawPicture(picture, &fitted);
    }
    PicHandle cellPicture = GWorld2PicHandle(world, &square);
    // Disposed of before the null check, so the world is freed on failure too.
    DisposeGWorld(world);
    if (!cellPicture) return;

    // The table is touched only now that the new picture exists, so any earlier return leaves the
    // shown stamps alone. A, B, C loses C, the rotation brings the emptied cell to the front, and
    // the new stamp N gives N, A, B.
    releaseDockCell(gDockContent[kDockCellCount - 1]);
    std::rotate(gDockContent + kDockFirstStampCell, gDockContent + kDockCellCount - 1,
                gDockContent + kDockCellCount);
    DockContent& first = gDockContent[kDockFirstStampCell];
    first.cellPicture = cellPicture;
    first.pictureId = 0;
    std::snprintf(first.cellName, sizeof first.cellName, "%s", name);
    first.cellActive = 1;
    first.cellImage = dockImageOf(cellPicture);
}

void clearStampMyDock() {
    if (!gDockContent) return;
    // All stamp cells are emptied together, so no packing is needed; the tool cells stay.
    for (int i = kDockFirstStampCell; i < kDockCellCount; ++i) releaseDockCell(gDockContent[i]);
}

QWidget* GetMyDockWindow() {
    return gMyDockWin;
}

short GetMBarHeight_() {
    if (!QApplication::instance()) return 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* main = qobject_cast<QMainWindow*>(w);
        // menuWidget is used because menuBar would create a menu bar in a window that has none.
        // The first main window with one decides the height.
        if (main && main->menuWidget()) return short(main->menuWidget()->height());
    }
    return 0;
}

void removeDockWin() {
    if (!gMyDockWin) return;
    gMyDockWin->hide();
    // Deleted at once, so this must not be called from the window's own event handlers. The null
    // afterwards tells the next step that the dock is closed.
    delete gMyDockWin;
    gMyDockWin = nullptr;
}

long InputNum(long value, Point, const unsigned char* title) {
    // The title is a Pascal string: its first byte is the length, at most 255, so 256 bytes hold
    // the longest title and its end mark.
    char text[256] = {};
    if (title) {
        std::memcpy(text, title + 1, title[0]);
        text[title[0]] = 0;
    }
    // The hook gets the address of the local value and may change it, so what is returned on
    // success is the edited number.
    return Hooks<StampDockHooks>::get().inputNumVuzoWithTitle(&value, text) ? value : kInputNumCancelled;
}
