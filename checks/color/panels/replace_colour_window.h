// The replace-colour editor's floating window: the editor's reference colours in the colour
// strip, the master colour in a well that takes a colour dragged from the strip, the tolerance,
// sample size and area sliders with their values, the colour-list menu, the test button, OK and
// Cancel. Every control and menu item carries the editor's item number as its tag and is handed to
// the editor by that number; the window runs the editor's idle step every 0.1 s while it is open.
//
// One controller exists for the run (made on first use); the window is shown by opening and hidden
// by closing, and closing it destroys the editor. The editor, in turn, tells the window when it is
// destroyed from elsewhere (quit, flush, a run starting), and the window hides without calling it
// back. Without an application object the controller cannot be made: "failed to load ReplaceColor
// nib" is logged and the editor works without a window. Main thread only.
#pragma once

#include <QLabel>

#include "checks/color/replace_colour_edit.h"
#include "ui/panels/my_ditl.h"

class QAction;
class QDialog;
class QMenu;
class QSlider;
class QTimer;

namespace q7n::ui {
class MyScroller;
}

namespace q7n::color {

class HorizontalPicList;

// The strings table of the window's titles and menus.
inline constexpr const char* kReplaceColorTable = "ReplaceColor";
// The periodic step's interval.
inline constexpr int kReplaceColorTimerMillis = 100;
// The fill-mode menu's title item; its modes carry 1001 to 1003.
inline constexpr int kFillModeMenuTitleTag = 1000;

// The master colour well (tag 3): takes dragged images, drawing a focus ring while one hovers.
class MasterColorView : public QLabel {
public:
    explicit MasterColorView(QWidget* parent = nullptr);
    // 1 while a dragged image hovers over the view, which draws itself with the drop highlight.
    int focus = 0;
    // A click (clicks 1 or 2, with the modifiers of its event).
    std::function<void(int clicks, Qt::KeyboardModifiers modifiers)> onClick;
    // An image dropped.
    std::function<void(const QImage& image)> onDrop;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class ReplaceColorEdit final : public ui::MyDITL, public ReplaceColorEditWindow {
public:
    // The controller, made on first use; null (with the log line) when it cannot be made.
    static ReplaceColorEdit* make();
    ~ReplaceColorEdit() override;

    QDialog* _window() const { return window_; }
    OBJ** selobj() const { return selobj_; }
    void setSelobj(OBJ** obj) { selobj_ = obj; }
    HorizontalPicList* horizontalView() const { return horizontalView_; }
    ui::MyScroller* scroller() const { return scroller_; }
    MasterColorView* masterColorView() const { return master_; }
    QMenu* menu() const { return menu_; }
    QMenu* menu2() const { return menu2_; }

    // Shows the window on the object (stored only) and starts the timer: 1.
    long open_ReplaceColorEdit(OBJ** obj);
    // Hides a visible window and destroys the editor; always stops the timer.
    void close();
    void timerOpen();
    void timerStop();
    bool timerRuns() const;
    // The periodic step: the editor's idle step while the window is visible.
    void timerLoop();
    void idle();

    // A control's action: HitItem, then close for OK and Cancel.
    void myAction(QObject* sender);
    // The control's tag as the editor's item (sliders, the menu button and the well have their own
    // steps first). clicks and modifiers are those of the click that sent it.
    void HitItem(QObject* sender, int clicks = 1, Qt::KeyboardModifiers modifiers = {});
    void menuAction(QAction* item);
    void menuAction2(QAction* item);

    // ReplaceColorEditWindow.
    void drawPicLis(const std::vector<ReplaceColorListEntry>& list, RGBColor master, UInt8 flag) override;
    void showNode(long index) override;
    void setItemNum(short tag, long num) override;
    void setItemEnable(short tag, bool enabled) override;
    bool GetColor(RGBColor inColor, RGBColor* outColor) override;
    short popUpFillModeMenu(short checked) override;
    void editorClosed() override;

    // The well's image for a master colour and flags (selected: an entry of the list is selected).
    static QImage masterWellImage(QSize size, bool selected, RGBColor master, UInt8 flag);

private:
    ReplaceColorEdit();
    void build();
    void buildMenus();
    // The slider's own step before its item goes to the editor.
    void sliderStep(short tag, int value);
    void popUpListMenu();
    void popUpFillModeAtWell();
    Boolean hit(short item);

    QDialog* window_ = nullptr;
    QTimer* timer_ = nullptr;
    OBJ** selobj_ = nullptr;
    QMenu* menu_ = nullptr;
    QMenu* menu2_ = nullptr;
    HorizontalPicList* horizontalView_ = nullptr;
    ui::MyScroller* scroller_ = nullptr;
    MasterColorView* master_ = nullptr;
    UInt8 lastFlag_ = 0;
    bool quietMenu2_ = false; // the editor's own fill-mode question runs
    short chosenFill_ = -1;   // its answer
};

// The controller (gReplaceColorEdit), or null before it is made.
ReplaceColorEdit* getRCE();
// Shows the window on the object: 1, or 0 when the controller cannot be made.
long Open_ReplaceColorEdit(OBJ** obj);

} // namespace q7n::color
