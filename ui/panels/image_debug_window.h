// The image debug window: a floating window over the shared image debug list
// (imaging/numeric/image_debug.h) with the list of items, the picture view and the buttons by tag:
// 1 remove the selected items, 2 move the stage to the first selected item, 3 add a filter step
// (at the selected row with the option key held), 4 run the filter bench, 10 read a filter set,
// 11 save it.
//
// The window holds no logic of its own: the table shows and edits the items' keys, its selection
// is the list's selection, and the buttons go to ImageDebug::myAction. It redraws whenever the
// list tells it that its pictures, items or selection changed. Closing the window releases the
// shared list (the next use makes a new one and a new window). The window's frame is kept between
// runs under its autosave name.
#pragma once

#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include "imaging/numeric/image_debug.h"

class QTableWidget;

namespace q7n::panels {

// The rectangle that fits a picture of `size` into `bounds` keeping its proportions, centred; it
// may enlarge the picture.
QRectF imageDebugFitRect(QSizeF size, QRectF bounds);

// Draws the selected pictures of the list: the first opaque, each further one over it at its
// alpha (0.5 when that is 0 or less).
class ImageDebugView : public QWidget {
public:
    explicit ImageDebugView(numeric::ImageDebug& list, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    numeric::ImageDebug& list_;
};

class ImageDebugWindow : public QWidget {
public:
    explicit ImageDebugWindow(numeric::ImageDebug& list, QWidget* parent = nullptr);
    ~ImageDebugWindow() override;

    QTableWidget* table() const { return table_; }
    ImageDebugView* view() const { return view_; }
    // The button with the tag, as the window's action runs it.
    void runAction(int tag, bool optionKey);
    // Shows the list's items and selection again.
    void showList();

    // The window of the shared list, or null.
    static ImageDebugWindow* current();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The frame kept under the autosave name "ImageDebugWindow_AutoSave" in the user defaults.
    void restoreFrame();
    void saveFrame() const;
    void tableEdited(int row, int column);
    void tableSelectionChanged();

    numeric::ImageDebug& list_;
    QTableWidget* table_ = nullptr;
    ImageDebugView* view_ = nullptr;
    bool showing_ = false;
};

// Fills the list's window slots: the window is made and shown with the shared list, and the file
// panels of readParam and saveParam are non-native file dialogs.
void registerImageDebugWindow();

} // namespace q7n::panels
