// The histogram editor's pool list and picture menu: a table of the pooled stamps (name, number of
// samples, the line in the stamp's colour), whose double click switches the editor to that stamp;
// the averaging, picture-reload and save buttons; and the menu a double click in the picture list
// pops up (jump to the object, delete, add as NG picture). The panel holds no rule of its own: it
// shows the headless pool (checks/learndiff/hist_sample_pool.h) and hands its actions to it.
//
// While the panel lives it is the pool's list: it fills the pool's "changed" reaction, and gives
// it back empty when it goes.
#pragma once

#include <QWidget>

#include <functional>

class QMenu;
class QPoint;
class QTableWidget;

namespace q7n::learndiff {

// Tags of the panel's controls.
enum HistPoolTag : int {
    kHistPoolTagStamps = 130,  // the pool list
    kHistPoolTagAverage = 131, // averaging of every stamp's samples
    kHistPoolTagSave = 132,    // saving the selected stamps' samples
    kHistPoolTagReload = 133,  // the edited object's own pictures into the picture list
};
// Tags of the picture menu's items.
enum HistPicMenuTag : int { kPicMenuJump = 1, kPicMenuDelete = 2, kPicMenuAddNG = 3 };

class HistPoolPanel : public QWidget {
public:
    explicit HistPoolPanel(QWidget* parent = nullptr);
    ~HistPoolPanel() override;

    QTableWidget* stampTable() const { return stamps_; }
    // The picture menu last popped up (null before the first).
    QMenu* pictureMenu() const { return menu_; }

    // The pool's lines shown again, with its selection.
    void reloadStamps();
    // The double click on a pool line: switches the editor to its stamp; false for no line.
    bool stampSelect(int row);
    // The double click in the picture list: pops the picture menu at the point (global
    // coordinates), only while the pool holds samples; the menu or null.
    QMenu* picMenuSelect(const QPoint& at);
    // A picture menu item by its tag; whether it acted.
    bool popMenuAction(int tag);
    // The save panel proposing "1.tfar" over the selected stamps' samples; true when written.
    bool saveSelectedImage();

    // The window's part of a switch: before it, the window's controls go to the editor (the
    // stamp being edited is written back with them); after it, the window shows the new stamp.
    std::function<void()> aboutToSwitch;
    std::function<void()> switched;

private:
    void selectionFromTable();

    QTableWidget* stamps_ = nullptr;
    QMenu* menu_ = nullptr;
    bool filling_ = false;
};

} // namespace q7n::learndiff
