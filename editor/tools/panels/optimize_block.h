// The block renumbering window: every block of the current side as a coloured rectangle on a map
// of the board (the corners as small white squares); a click on a block offers its new number, a
// click on a corner the automatic orders from it. Controls by tag: 1 OK (the new numbers are
// written to the objects), 2 Cancel, 3 Reset. Run modally; each opening makes its own window.
#pragma once

#include <QDialog>
#include <QWidget>

#include <vector>

#include "editor/tools/edit/block_order.h"
#include "platform/geometry/geometry_types.h"

namespace q7n::edit {

class OptimizeBlock;

// The map of the blocks.
class BlockView : public QWidget {
public:
    BlockView(OptimizeBlock* owner, QWidget* parent);
    // Where an entry's map rectangle lies in the view.
    QRectF mapped(const QRectF& r) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    OptimizeBlock* owner_;
};

class OptimizeBlock : public QDialog {
public:
    explicit OptimizeBlock(long maxBlock);

    // The entries of the side's blocks 1 to maxBlock and of the four corners, by new number.
    void setup();
    // Runs the window; on OK the objects' block numbers are written. 1 for OK, else 0.
    long runModal();
    void myAction(int tag);
    // The menu of the selected entry: the numbers 1 to maxBlock (tag = number + 100) for a block,
    // the four automatic orders (tags 0 to 3) for a corner.
    void contextMenuAction(int tag);
    void select(int index) { selected_ = index; }

    const std::vector<BlockEntry>& entries() const { return entries_; }
    const std::vector<QRectF>& rects() const { return rects_; }
    const QRectF& wholeRect() const { return whole_; }
    bool modify() const { return modify_; }
    int selected() const { return selected_; }
    long maxBlock() const { return maxBlock_; }
    BlockView* blockView() const { return view_; }

    // The colour of a block number at the alpha (white for the corners).
    static QColor blockColorAtIndex(long n, double alpha);

private:
    void sortEntries();
    long maxBlock_;
    std::vector<BlockEntry> entries_;
    std::vector<QRectF> rects_; // by entry, in the same order
    QRectF whole_;
    bool modify_ = false;
    int selected_ = -1;
    BlockView* view_ = nullptr;
};

// Opens the window for blocks 1 to maxBlock: 1 when the new numbers were written.
long Open_OptimizeBlock_Win(long maxBlock);

// Gives the board view's block editing the window.
void registerOptimizeBlockWindow();

} // namespace q7n::edit
