// The main window's background image views (version and lot, operator, panels behind the message
// line, the map and the preview) and the image toggle button with its held menu.
#pragma once

#include <QImage>
#include <QMenu>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <functional>

// Tags: 1 version and lot number, 2 and 4 framed panels, 3 operator name, 5 the image behind the
// message line, 6 the panel behind the map and the preview.
class MainMyImageView : public QWidget {
public:
    explicit MainMyImageView(QWidget* parent = nullptr);
    int tag() const { return property("tag").toInt(); }
    void setTag(int tag) { setProperty("tag", tag); }
    const QImage& image() const { return image_; }
    void setImage(const QImage& image) {
        image_ = image;
        update();
    }
    // The first direct child of content with that tag; null when none.
    static MainMyImageView* withTag(QWidget* content, int tag);

    // Helvetica 13: white 0.8 at the point, then white 0.2 one point left and one point up.
    static void drawEmbossString(class QPainter& p, const QString& text, QPointF point);
    // The texts the view draws (version "V4.9.9vr3", lot, operator); tests read them.
    static constexpr const char* kVersionText = "V4.9.9vr3";

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage image_;
};

// Where the image views read the lot number and the logged-in operator's name; empty until the
// configuration and the log-in register.
struct MainImageViewTexts {
    std::function<QString()> lotName = [] { return QString(); };
    std::function<QString()> loginUserName = [] { return QString(); };
};
MainImageViewTexts& mainImageViewTexts();

// An image button: a click toggles it; held still for 0.5 s it opens its menu instead (first item
// ActionRight:, second ActionCentering:) and does not toggle; held after moving it does neither.
class ImageButtonView : public QWidget {
public:
    explicit ImageButtonView(QWidget* parent = nullptr);
    static constexpr int kHoldMs = 500;

    bool get_ButtonStatus() const { return ButtonStatus; }
    void set_ButtonStatus(bool on);
    // Loads the named picture of the resource folder into the view.
    static void set_ButtonImage(ImageButtonView* view, const QString& name);
    const QString& pictureName() const { return pictureName_; }
    int frameStyle() const { return frameStyle_; }

    // The menu the hold opens (two items: right, centring); the owner adds the actions' targets.
    QMenu* menu() { return &menu_; }
    // Opens the menu when the pointer is still at the press point (the hold timer's end).
    void menuOpen();
    // How the menu is shown; tests replace it so nothing blocks.
    std::function<void(QMenu*, QPoint globalPos)> popUp = [](QMenu* m, QPoint at) { m->popup(at); };
    // Where the pointer is now (view coordinates); tests replace it.
    std::function<QPoint()> pointerLocation;

    bool ButtonStatus = false;
    bool flag = true;
    QPoint mLocation{-1, -1};

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QImage image_;
    QString pictureName_;
    int frameStyle_ = 0;
    QMenu menu_;
    QTimer theTimer_;
};
