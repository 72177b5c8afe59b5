// The loader panel's window: a borderless strip attached under (face 2: beside) the main window
// that never becomes the key window. It shows the headless panel's controls by tag and hands
// clicks back; a 0.1 s timer runs the panel's idle pass while it is visible.
#pragma once

#include <QWidget>

class QTimer;

namespace q7n::machine {

class LoaderPanel;

class LoaderPanelWindow : public QWidget {
public:
    LoaderPanelWindow(LoaderPanel& panel, QWidget* mainWindow);
    ~LoaderPanelWindow() override;

    // The layout's name by face: "LoaderPanel", "LoaderPanel_VGA", "LoaderPanel_FHD2".
    static const char* layoutName(int face);
    // The control with the tag (null for none).
    QWidget* control(int tag) const;
    // Places the strip, sets the panel up and shows it; the set-up's result.
    int open_LoaderPanel();
    // Shows the panel's state.
    void refresh();
    QTimer* timer() const { return timer_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setUpPlacement();
    void clickedTag(int tag);

    LoaderPanel& panel_;
    QWidget* mainWindow_;
    QTimer* timer_;
};

// The window the strip attaches to; without one it stands alone.
void setLoaderPanelMainWindow(QWidget* mainWindow);
// The panel's window, made once (null without a window toolkit: "failed to load %s nib" logged).
LoaderPanelWindow* loaderPanelWindow();

// Fills the slots through which the machine and the run reach the panel.
void registerLoaderPanel();

} // namespace q7n::machine

// Chooses the face, creates the panel once, sets it up and shows it; 0 when it could not be made.
int Open_LoaderPanel();
int OpenCLoaderWindow();
// The panel's window while visible, else null.
QWidget* getLoaderWindow();
// Hide: fully transparent; show: opaque and in front.
void collapseFlagForGroup(bool hide);
