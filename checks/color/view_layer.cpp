/*
 * Fits a picture given in window coordinates into one live view layer, clips it to the live view,
 * and releases the context before drawLayerItem is called.
 */
#include "checks/color/view_layer.h"

#include "platform/cocoa/small_controls.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/pictures.h"
#include "platform/qd/snapshot_files.h"
#include "platform/toolbox/quickdraw.h"

void drawImageInViewLayer(int layer, const vImage_Buffer& image, Rect view) {
    CGContextRef c = getCGImageContext(layer);
    if (!c) return;
    const Rect tv = ::tvRect;
    // The layer's y grows upward from the bottom of the live view.
    const float height = float(CGBitmapContextGetHeight(c));
    // With height 480, live view top 20 and r.bottom 130, y is 480 - 110 = 370, the rectangle's
    // lower edge.
    auto inLayer = [&](const Rect& r) {
        return CGRectMake(float(r.left - tv.left), height - float(r.bottom - tv.top), float(r.right - r.left),
                          float(r.bottom - r.top));
    };
    Rect visible;
    SectRect(&view, &tv, &visible);
    CGContextSaveGState(c);
    CGContextClipToRect(c, inLayer(visible));
    if (CGImageRef picture = vImage2CGImageRef(&image)) {
        CGContextDrawImage(c, inLayer(view), picture);
        CGImageRelease(picture);
    }
    CGContextRestoreGState(c);
    CGContextFlush(c);
    CGContextRelease(c);
    drawLayerItem(layer);
}
