// The seams between the drawing ports and the main window's views: the port layer reaches the
// views' base images and layers, the copy reaches the view holding a window rectangle, and the
// model's "refresh the cell area" request reaches the shell. Registered with the main window's
// own hooks and cleared with them.
#pragma once

#include "platform/qd/cg_context.h"
#include "platform/qd/copy_bits.h"
#include "platform/toolbox/quickdraw.h"

struct MainMyView;
struct MainMyViewLayer;

namespace q7n::app {

class WinQ7NController;

void registerViewSeams(WinQ7NController* controller);
void clearViewSeams();

// The layer of view item n, and its base image through image (either may be null).
MainMyViewLayer* getViewLayer(CGImageRef* image, int item);
// The live view's sublayer named n; its frame follows the live view's root layer. Null when absent.
MainMyViewLayer* getTvLayerWithNumber(int n);
// For a rectangle in window coordinates: the first numbered view whose window rectangle contains
// it, with its base image made or resized as needed; null when none holds it.
MainMyViewLayer* getTVWInLayer(const Rect& r, CGImageRef* image, Rect* viewRect, int* item);
// Repaints every view numbered item.
void drawWinLayer(int item);
// Re-sizes the map's base image.
void reSizeMapLayer();

} // namespace q7n::app
