// The port layer's and the copy's hooks into the main window's views.
#include "app/view_seams.h"

#include "app/cell_buttons.h"
#include "app/main_my_view.h"
#include "app/main_window_controller.h"
#include "app/message_line.h"
#include "model/objects/board_display.h"
#include "model/shell_state.h"
#include "platform/qd/gport.h"
#include "platform/qd/view_ports.h"

namespace q7n::app {
namespace {

// The main window's map, drop frame and message line, told by the layers below while the window
// is open.
class MainBoardDisplay final : public model::BoardDisplay {
public:
    // The app:: prefix is needed here and in the two overrides below: each member hides the free
    // function of the same name, so an unqualified call would find the member and recurse without
    // end.
    void updateMap() override { app::updateMap(); }
    void updateDropFrame(bool redraw) override { app::updateDropFrame(redraw ? 1 : 0); }
    void drawMsg(std::string_view text) override { app::drawMsg(text); }
};

MainBoardDisplay& mainBoardDisplay() {
    // Built on the first call and the same object afterwards, so clearViewSeams hands
    // stopShowingBoardIn the address that registerViewSeams gave showBoardIn.
    static MainBoardDisplay display;
    return display;
}

// Edges are inclusive: a rectangle equal to outer counts as contained, while one reaching a single
// unit past any side does not.
bool contains(const Rect& outer, const Rect& inner) {
    return inner.top >= outer.top && inner.left >= outer.left && inner.bottom <= outer.bottom &&
           inner.right <= outer.right;
}

// The layer image of the copy: the view's base image, 32-bit rows over its window rectangle.
bool findLayer(const Rect& r, qd::LayerImage* out) {
    CGImageRef image = nullptr;
    Rect viewRect{};
    int item = 0;
    MainMyViewLayer* layer = getTVWInLayer(r, &image, &viewRect, &item);
    // On failure out is left unwritten, though the lookup may already have resized the view's base
    // image.
    if (layer == nullptr || image == nullptr || out == nullptr) return false;
    // Stores the view itself, not the layer just found, because layerImageChanged casts this field
    // back to MainMyView.
    out->layer = myMainWinQ7N->getMainMyView(item);
    out->data = cg::imagePixels(image);
    out->rowBytes = CGImageGetBytesPerRow(image);
    out->depth = 32;
    out->viewRect = viewRect;
    out->item = item;
    return true;
}

void layerImageChanged(const qd::LayerImage& img, bool cameraView) {
    auto* view = static_cast<MainMyView*>(img.layer);
    if (view == nullptr || view->cgImageRef_ == nullptr) return;
    CGImageRef snapshot = CGImageCreateCopy(view->cgImageRef_);
    view->setLayerContents(view->rootLayer(), snapshot);
    // CGImageCreateCopy gives this function a reference of its own, which is given up once the
    // layer has been handed the snapshot.
    if (snapshot != nullptr) CGImageRelease(snapshot);
    if (cameraView) {
        if (MainMyViewLayer* overlay = view->sublayer("2")) overlay->frame = view->rootLayer().frame;
    }
}

} // namespace

MainMyViewLayer* getViewLayer(CGImageRef* image, int item) {
    MainMyView* view = myMainWinQ7N == nullptr ? nullptr : myMainWinQ7N->getMainMyView(item);
    // Written on every path when asked for, so the caller gets null rather than a stale image if
    // the window or the view is absent.
    if (image != nullptr) *image = view == nullptr ? nullptr : view->cgImageRef_;
    return view == nullptr ? nullptr : &view->rootLayer();
}

MainMyViewLayer* getTvLayerWithNumber(int n) {
    MainMyView* view = myMainWinQ7N == nullptr ? nullptr : myMainWinQ7N->getMainMyView(2);
    if (view == nullptr) return nullptr;
    // Sublayers are keyed by decimal text, so n = 2 looks up "2".
    MainMyViewLayer* layer = view->sublayer(std::to_string(n));
    if (layer != nullptr) layer->frame = view->rootLayer().frame;
    return layer;
}

MainMyViewLayer* getTVWInLayer(const Rect& r, CGImageRef* image, Rect* viewRect, int* item) {
    if (myMainWinQ7N == nullptr) return nullptr;
    for (MainMyView* view : myMainWinQ7N->myViewRects()) {
        const Rect vr = myMainWinQ7N->NSRect2Rect(view);
        if (!contains(vr, r)) continue;
        // The resize comes before cgImageRef_ is read below, since it may make or replace the
        // image.
        view->reSizeCGImageRef();
        // The frame starts at 0,0 in the view's own space, whereas viewRect reports the view's
        // place in the window.
        view->rootLayer().frame = CGRect{{0, 0}, {CGFloat(view->width()), CGFloat(view->height())}};
        if (image != nullptr) *image = view->cgImageRef_;
        if (viewRect != nullptr) *viewRect = vr;
        if (item != nullptr) *item = view->itemID;
        return &view->rootLayer();
    }
    // The output parameters keep their earlier values here, so callers must test the returned
    // layer first.
    return nullptr;
}

void drawWinLayer(int item) {
    if (myMainWinQ7N == nullptr) return;
    // Unlike getTVWInLayer, the loop goes on after a match, as several views may share a number.
    for (MainMyView* view : myMainWinQ7N->myViewRects())
        if (view->itemID == item) view->update();
}

void reSizeMapLayer() {
    MainMyView* map = myMainWinQ7N == nullptr ? nullptr : myMainWinQ7N->getMainMyView(3);
    if (map != nullptr) map->reSizeCGImageRef();
}

void registerViewSeams(WinQ7NController* controller) {
    (void)controller;
    auto& window = hooks::Hooks<qd::MainWindowHooks>::get();
    window.viewImage = [](MainMyView* view) -> CGImageRef {
        if (view == nullptr) return nullptr;
        // Resizing on each request keeps the returned image in step with the view's current size.
        view->reSizeCGImageRef();
        return view->cgImageRef_;
    };
    window.setLayerContents = [](MainMyView* view, CGImageRef image) {
        if (view != nullptr) view->setLayerContents(view->rootLayer(), image);
    };
    auto& copy = hooks::Hooks<qd::CopyBitsWindowHooks>::get();
    copy.findLayer = findLayer;
    copy.layerImageChanged = layerImageChanged;
    copy.redrawView = drawWinLayer;
    model::showBoardIn(&mainBoardDisplay());
}

void clearViewSeams() {
    auto& window = hooks::Hooks<qd::MainWindowHooks>::get();
    // Stubs replace the hooks instead of leaving them empty, so a late call still gets a harmless
    // answer: null, false or no action.
    window.viewImage = [](MainMyView*) -> CGImageRef { return nullptr; };
    window.setLayerContents = [](MainMyView*, CGImageRef) {};
    auto& copy = hooks::Hooks<qd::CopyBitsWindowHooks>::get();
    copy.findLayer = [](const Rect&, qd::LayerImage*) { return false; };
    copy.layerImageChanged = [](const qd::LayerImage&, bool) {};
    copy.redrawView = [](int) {};
    model::stopShowingBoardIn(&mainBoardDisplay());
}

} // namespace q7n::app
