// The whole view panel: the window the global view window lives in. It holds the board view that
// shows the picture, a transparent overlay over it whose layers carry the rubber band, the dimming
// flash and the blinking marks, the controls by tag (1 close, 2 new, 4 print, 5 result display, 6
// no-erase, 100 to 106 the information, file and past menus and the mark buttons), the
// confirmation bar and its number field, and a timer of 0.1 s that runs the global view's idle step.
// The layout "WholeView_" is built in code.
//
// The panel is made once and reused: closing the global view hides it. Its window stands in the
// window model as a window of its own (the framework's windows find the global view through it);
// the board view's top-left is the model window's content top-left, so that the global view's
// window coordinates are the picture's. Everything that arrives while no global view exists does
// nothing. Main thread only.
#pragma once

#include <QWidget>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"
#include "ui/panels/my_ditl.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTimer;

namespace q7n::globalview {

// What a layer of the overlay draws.
enum : SInt32 { kLayerNothing = 0, kLayerRubberBand = 1, kLayerDim = 2, kLayerBlink = 3 };

// The transparent overlay over the board view. Layer 0 is the overlay itself, layer 2 its one
// child; both paint what item says.
class WholeViewView2 : public QWidget {
public:
    explicit WholeViewView2(QWidget* parent);
    QWidget* getLayer(SInt32 n);
    SInt32 item() const { return item_; }
    void setItem(SInt32 item) { item_ = item; }
    QRectF grayRect() const { return grayRect_; }
    // Tracks a rubber band from the press at start (overlay coordinates) until the button comes
    // up: the band of at least 8 × 8 points, else (0, 0, 0, 0).
    Rect getGrayRect(QPoint start);
    // Paints what item asks into the painter of a layer.
    void paintLayer(QWidget* layer);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* layer2_ = nullptr;
    QRectF grayRect_;
    SInt32 item_ = kLayerNothing;
};

// The board view: its drawing is the global view's, its presses are kind-7 events for it.
class WholeViewView : public QWidget {
public:
    explicit WholeViewView(QWidget* parent);
    WholeViewView2* overlay() const { return overlay_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void pressed(QMouseEvent* event, bool doubleClick);
    WholeViewView2* overlay_ = nullptr;
};

class WholeView : public ui::MyDITL {
public:
    // init: stores itself in wholeViewController and builds "WholeView_".
    WholeView();
    ~WholeView() override;

    QWidget* window() const { return _window; }
    // The window as the window model knows it.
    WindowRef carbonWindow() const { return carbon_; }
    WholeViewView* view() const { return view_; }
    QProgressBar* yellowBarControl() const { return yellowBarControl_; }
    QLineEdit* yellowNumControl() const { return yellowNumControl_; }
    QTimer* timer() const { return timer_; }
    QPushButton* wholeBtRedWd() const { return wholeBt_redWd; }
    QPushButton* wholeBtPast() const { return wholeBt_past; }
    QPushButton* wholeBtInfo() const { return wholeBt_info; }
    QPushButton* wholeBtFile() const { return wholeBt_file; }
    // The information, file and past menus.
    QMenu* menu150() const { return MENU150; }
    QMenu* menu151() const { return MENU151; }
    QMenu* menu152() const { return MENU152; }

    // Floating, in front and key; the timer made on the first opening. 0.
    long open_WholeView();
    void timerLoop();
    // The close box: the global view goes first. YES.
    bool windowShouldClose();
    void windowOpen();
    void myAction(QObject* sender);
    // The totals line in the past button's title.
    void set3rd_button();
    // The model window follows the panel window's place and size.
    void followWindow();
    // The board view and the panel window sized for a picture (the row of controls below it).
    void sizeContent(short width, short height);

private:
    void awakeFromNib();
    QPushButton* button(const char* title, int tag);

    QWidget* _window = nullptr;
    QObject* watcher_ = nullptr; // the window's close box, moves and resizes
    WindowRef carbon_ = nullptr;
    QTimer* timer_ = nullptr;
    QProgressBar* yellowBarControl_ = nullptr;
    QLineEdit* yellowNumControl_ = nullptr;
    WholeViewView* view_ = nullptr;
    QPushButton* wholeBt_info = nullptr;
    QPushButton* wholeBt_file = nullptr;
    QPushButton* wholeBt_past = nullptr;
    QPushButton* wholeBt_grid = nullptr;
    QPushButton* wholeBt_pink = nullptr;
    QPushButton* wholeBt_blue = nullptr;
    QPushButton* wholeBt_redWd = nullptr;
    QMenu* MENU150 = nullptr;
    QMenu* MENU151 = nullptr;
    QMenu* MENU152 = nullptr;
};

// The row of controls below the picture.
inline constexpr short kWholeViewControlRow = 40;

} // namespace q7n::globalview

extern q7n::globalview::WholeView* wholeViewController;
// Board-view draws since the global view opened.
extern long display_count;
// 1 when the last mouse-down in the board view was part of a double click.
extern Boolean doubleClickCount;

void OpenWholeView();
q7n::globalview::WholeView* getWholeViewPtr();
// Remakes the global view through its tag 2; false when no global view exists.
Boolean makeNewWholeView();
void SetWTitle_ForWholeView(WindowRef window, const unsigned char* title);
// Layer n of the overlay with its item set; null without overlay.
QWidget* GetCALayer(SInt32 n, SInt32 item);
