// The horizontal colour strip of the replace-colour window: the editor's reference colours as a
// row of tiles, each the stamp picture the colour belongs to (a pattern for an own colour) with a
// bar of the colour beside it. A click selects an entry, a double click asks to edit its colour,
// and dragging an entry more than 8 points carries its colour away as a small swatch image (PNG
// and TIFF), which the window's master colour well takes.
//
// Layout, for a strip of height H: the picture square has the side s = H - 15; tile i, with f the
// first visible entry, lies at (2 + (i - f) × (s + 18), 2), s + 16 wide and s high. A tile that does
// not fit wholly inside the strip is not drawn and counts as hidden; the scroller shows only while
// a tile is hidden, and its value 0 … 1 runs the first visible entry from 0 to the hidden count
// (never so far that the strip's end stays empty after the list shrank).
//
// Main thread only.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <vector>

#include "checks/color/replace_colour_edit.h"

class QMimeData;

namespace q7n::ui {
class MyScroller;
}

namespace q7n::color {

// The pointer must move more than this from the press, across or down, before a drag starts.
inline constexpr int kStripDragSlop = 8;
// The width of the swatch image a drag carries.
inline constexpr int kStripSwatchWidth = 14;
// The bundled pattern for a tile without picture or colour.
inline constexpr const char* kStripPatternImage = "plover.tif";

// The side of a tile's picture square in a strip of that height.
int stripTileSide(int height);
// The rectangle of entry i when entry first is the first one shown.
QRect stripTileRect(int i, int first, int height);
// The first entry shown for a scroller value (0 … 1) and hidden count; 0 while the scroller is
// hidden.
int stripFirstVisible(bool scrollerShown, double value, int hidden);
// Whether a tile is drawn in a strip of that width: wholly inside it across.
bool stripTileFits(QRect tile, int width);
// How many tiles a strip of that size shows at once.
int stripCapacity(int width, int height);

// One entry as the strip holds it: the editor's entry, and what the last drawing left in it.
struct StripEntry {
    ReplaceColorListEntry entry;
    QRect viewRect;                        // the tile's rectangle, drawn or not
    float red_ = 0, green_ = 0, blue_ = 0; // the colour's channels divided by 65535
};

class HorizontalPicList : public QWidget {
public:
    explicit HorizontalPicList(QWidget* parent = nullptr);
    ~HorizontalPicList() override;

    const std::vector<StripEntry>& mArray() const { return mArray_; }
    void setMArray(const std::vector<ReplaceColorListEntry>& list);
    UInt8 flag() const { return flag_; }
    void setFlag(UInt8 flag) { flag_ = flag; }
    ui::MyScroller* mScroller() const { return mScroller_; }
    void setMScroller(ui::MyScroller* scroller);

    // Lays the tiles out for the strip's present size (viewRect and the channels of every entry,
    // the visible and hidden counts, the scroller), as each drawing does first.
    void layOut();
    int firstVisible() const { return first_; }
    int visibleCount() const { return visible_; }
    int hiddenCount() const { return hidden_; }
    // The scroller's action: the strip drawn again at the knob's place.
    void SetScrollerAction();
    // Marks the entry selected and every other one not (the strip's own record only).
    void selectOnly(int index);

    // Told of a click on an entry (its index), and of a double click on one.
    std::function<void(long index)> onSelect;
    std::function<void()> onDoubleClick;

    // The swatch image a drag of the entry carries (null for a black colour).
    QImage swatchFor(const StripEntry& e) const;
    // The drag's data: the swatch as PNG and as TIFF, and as the image itself.
    static QMimeData* swatchData(const QImage& swatch);
    // Starts the drag of the data with its picture (the toolkit's drag by default); the starter
    // owns the data. Tests set it.
    using DragStarter = std::function<void(QWidget* source, QMimeData* data, const QImage& picture)>;
    static void setDragStarter(DragStarter starter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QImage tileImage(const StripEntry& e, int side) const;
    int entryAt(QPoint p) const;
    void press(QPoint p, bool doubleClick);

    std::vector<StripEntry> mArray_;
    int seldc_ = -1; // the entry pressed by the current click, -1 for none
    ui::MyScroller* mScroller_ = nullptr;
    QPoint mouseDownLoc_;
    bool dragged_ = false;
    UInt8 flag_ = 0;
    int first_ = 0;
    int visible_ = 0;
    int hidden_ = 0;
};

// The bundled pattern as an image (a grey checker of its own when the resource is missing).
QImage stripPatternImage();
// A picture handle drawn as an image at its frame's size; a null image for none.
QImage pictureImage(PicHandle picture);

} // namespace q7n::color
