// The bad-mark marking settings window (layout "BadMarkSet"): a floating panel over the headless
// panel gBadMarkSet (machine/bad_mark_set.h) that holds no logic of its own. Controls carry their
// tags and frames from the panel's layout; clicks, typed texts and preview clicks go to the panel,
// whose changes the window shows. A 0.1 s timer runs the panel's timer step while it is shown;
// the close box closes the panel.
#pragma once

#include <QWidget>

class QTimer;

namespace q7n::machine {

// The preview (BadMarkSetView): the panel's image, its edge bars and its clicks.
class BadMarkSetView : public QWidget {
public:
    explicit BadMarkSetView(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class BadMarkSetWindow : public QWidget {
public:
    BadMarkSetWindow();
    ~BadMarkSetWindow() override;

    // The control with the tag (null for none).
    QWidget* control(int tag) const;
    QTimer* timer() const { return timer_; }
    // Shows gBadMarkSet's state; hides the window once the panel is closed.
    void refresh();
    bool showPanel();
    void clickedTag(int tag);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTimer* timer_;
    bool refreshing_ = false;
};

// The window, made on first use (null without the window toolkit).
BadMarkSetWindow* badMarkSetWindow();

// Fills the panel's window slot: Open_BadMarkSet then shows this window.
void registerBadMarkSetWindow();

} // namespace q7n::machine
