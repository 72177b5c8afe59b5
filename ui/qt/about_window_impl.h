// The about window's classes, for the tests that open and click it.
#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class QTimer;

namespace q7n::ui {

class AboutVuzo;

// The picture view: the about picture with the texts of aboutLines drawn over it; a click goes to
// its delegate.
class AboutView : public QWidget {
public:
    explicit AboutView(QWidget* parent);
    void setImage(const QImage& image);
    const QImage& image() const { return bgImage_; }
    void setDelegate(AboutVuzo* delegate) { delegate_ = delegate; }
    AboutVuzo* delegate() const { return delegate_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage bgImage_;
    AboutVuzo* delegate_ = nullptr;
};

// A borderless window that fades in and out over a quarter of a second.
class AboutWindow : public QWidget {
public:
    AboutWindow();
    // Shows the window (from transparent when it was hidden) and fades it in.
    void show();
    // Fades the window out and hides it.
    void hide();
    void setDelegate(AboutVuzo* delegate) { delegate_ = delegate; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AboutVuzo* delegate_ = nullptr;
};

// The about panel: one at a time, from its opening until it closes, when it is destroyed.
class AboutVuzo {
public:
    AboutVuzo();
    ~AboutVuzo();
    AboutVuzo(const AboutVuzo&) = delete;
    AboutVuzo& operator=(const AboutVuzo&) = delete;

    // The open panel, or null.
    static AboutVuzo* shared();

    short open_AboutVuzo(void* selobj);
    short setUp();
    // Hides the window, stops the timer and destroys the panel.
    void close();
    // Closes the panel for the controls of tags 1 and 2.
    void myAction(int tag);
    void mouseDown();
    bool windowShouldClose();
    short okJob() { return 1; }
    void timerOpen();
    void timerStop();

    AboutWindow* window() const { return window_; }
    void* selobj() const { return selobj_; }

private:
    QPointer<AboutWindow> window_;
    QTimer* timer_ = nullptr;
    void* selobj_ = nullptr;
};

} // namespace q7n::ui
