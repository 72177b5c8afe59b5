// A view of the main window that the older drawing code addresses by item number: the message
// line (1), the live camera view (2), the board overview map (3) and the preview area (4). The
// layout files place them; the controller numbers them once at start-up (assignMY_View).
//
// Each view keeps a base image the size of its frame (32-bit A, R, G, B premultiplied, rows of
// width × 4 + 16 bytes, zero-filled when made, replaced when the frame's size changes). Window
// drawings that fall into the view land in that image; what the view shows is its layers: the
// root layer's contents (a snapshot of the base image) and, over it, its sublayers. The live view
// has the sublayers "2" (grey outlines), "3" (on-screen buttons) and "4" (on-screen messages);
// the map has one unnamed sublayer (grey outlines); the other views have the root layer only.
// Main thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qd/cg_context.h"
#include "platform/system/hooks.h"

// A layer of a MainMyView: its name ("" for an unnamed one), its frame in the view's layer
// coordinates (origin bottom left), and its contents (retained; null shows nothing).
struct MainMyViewLayer {
    std::string name;
    CGRect frame{};
    CGImageRef contents = nullptr;
};

struct MainMyView : public QWidget {
    explicit MainMyView(QWidget* parent = nullptr);
    ~MainMyView() override;
    MainMyView(const MainMyView&) = delete;
    MainMyView& operator=(const MainMyView&) = delete;

    // The item number; 0 for a view the controller did not assign.
    int itemID = 0;

    // The message line's model (item 1): its text, text size (0: the view's own), colour, inverse
    // video for the next drawing (the view clears it after drawing) and the comma-separated
    // pictures drawn at the left of the text.
    char char_Message[256] = {};
    short textsize = 0;
    QColor fontColor = Qt::black;
    bool invert = false;
    QString iconImageName;

    // The base image (owned; null until first made).
    CGImageRef cgImageRef_ = nullptr;
    // Makes the base image when missing (false), replaces it by a fresh zero-filled one when the
    // frame's width or height differs from the image's (true); otherwise false.
    bool reSizeCGImageRef();

    // Layers, made once by setUpCALayers (by the identifier property: "tvRect" gets "2", "3",
    // "4"; "map" one unnamed sublayer). The root layer's frame is the view's bounds.
    void setUpCALayers();
    MainMyViewLayer& rootLayer() { return root_; }
    std::vector<MainMyViewLayer>& sublayers() { return sublayers_; }
    // The sublayer of that name; null when the view has none.
    MainMyViewLayer* sublayer(std::string_view name);
    // The layer's contents become image (retained; the previous contents released) and the view
    // repaints.
    void setLayerContents(MainMyViewLayer& layer, CGImageRef image);
    // The layer delegate: draws what the layer shows into a context the layer's size.
    void drawLayer(MainMyViewLayer& layer, CGContextRef c);

    // The areas that follow the view's rectangle (map, preview) and, for the live view, one idle
    // step; nothing while the idle step is blocked.
    void reSizeDrops();

    // Where the message line's text starts after its icons (content rectangle's left edge, in
    // view coordinates), as the last drawing left it.
    int messageTextLeft() const { return messageTextLeft_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void drawMessageLine(class QPainter& p, const QRect& dirty);
    MainMyViewLayer root_;
    std::vector<MainMyViewLayer> sublayers_;
    int messageTextLeft_ = 0;
};

// The pictures of the application's resources by name ("HS2001.png" ...); a null image when the
// resource does not exist.
QImage resourcePicture(const QString& name);

namespace q7n::app {

// Who draws the live view's on-screen messages (layer "4"): the on-screen message subsystem
// registers here. Until it does, the layer stays empty. The on-screen button (layer "3") is the
// review drawing's (drawOnScreen_Button).
struct MainViewLayerHooks {
    static constexpr const char* kHookBag = "app.mainViewLayers";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;
    Slot<void(CGContextRef c, CGRect bounds)> drawScreenMessages{"drawScreenMessages",
                                                                 [](CGContextRef, CGRect) {}};
};

// The image's pixels (A, R, G, B premultiplied) as a Qt image of the same size; null for none.
QImage qImageOf(CGImageRef image);

} // namespace q7n::app

extern template class q7n::hooks::Hooks<q7n::app::MainViewLayerHooks>;
