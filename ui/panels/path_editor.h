// A path editor that a window embeds without knowing who built it: a view of an image with
// rectangular and elliptic paths drawn over it, the ordered list of paths with its selection, the
// images the view shows, and the reference images of the selected path. The editors of the higher
// layers (the special stamp kinds') implement it; a window of a lower layer asks its own port's
// factory for one and works without it when none is registered.
//
// Main thread only.
#pragma once

#include <QRect>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/property_list.h"
#include "platform/toolbox/vimage_buffer.h"

class QWidget;

namespace q7n::ui {

// The images of the editor: the current image (the one paths are drawn on, and reference images
// are cut from) and the two images laid over it.
inline constexpr int kPathEditorCurrentImage = -1;
inline constexpr int kPathEditorOverlay0 = 0;
inline constexpr int kPathEditorOverlay1 = 1;

// The key of the selection change's click count (2 when a double click made it).
inline constexpr const char* kPathEditorClickCountKey = "clickCount";

class PathEditor {
public:
    // What the editor tells its host. The user information is the editor's: the selection change
    // carries "clickCount" (2 when a double click made it), the modification "firstImage"
    // (non-zero when the first reference image of a path changed), the mouse move "mouseLoc" (a
    // point value in the toolkit's global screen coordinates, y downward, as
    // QWidget::mapFromGlobal takes them).
    using Listener = std::function<void(const std::string& notification, const plist::Dict& userInfo)>;

    virtual ~PathEditor() = default;

    // The widget that shows the images with the paths; the host puts it into its own widget tree.
    virtual QWidget* view() = 0;

    // ---- The paths ----
    virtual std::size_t count() const = 0;
    // Copies of the path records in order.
    virtual plist::Array getPaths() const = 0;
    // Adds a path for each record (after those there are) and clears the selection; false when
    // the editor has no list.
    virtual bool setPaths(const plist::Array& paths) = 0;
    virtual void removeAllPaths() = 0;
    // The live record of the path at the index (null beyond the list); after changing records in
    // place the host calls pathsEdited so that the views and observers follow.
    virtual plist::Dict* pathAt(std::size_t index) = 0;
    virtual void pathsEdited() = 0;
    virtual std::vector<std::size_t> selectionIndexes() const = 0;
    virtual void setSelectionIndexes(std::vector<std::size_t> indexes) = 0;

    // ---- The images ----
    // The image at the index becomes a copy of the buffer; null clears it.
    virtual void setImage(const vImage_Buffer* image, int index) = 0;
    virtual bool hasImage(int index) const = 0;
    // The rectangle the shown image takes in the view: the image fitted proportionally into the
    // view's frame inset by 8 points, in the view's own coordinates; empty without an image.
    virtual QRect shownImageRect() const = 0;

    // ---- Reference images of the selected path ----
    // Cuts one more from the current image at the path's place.
    virtual void addImage() = 0;
    virtual void delImage(long index) = 0;
    // The newest reference image takes the place of the one at the index.
    virtual void replaceImage(long index) = 0;
    // The one at the index turned by half a turn.
    virtual void image180(long index) = 0;

    // The host's listener for "PathSelectionChangeNotification", "PathModifyChangeNotification"
    // and "MouseMovedNotification"; a new one replaces the old, an empty one stops them.
    virtual void setListener(Listener listener) = 0;
};

} // namespace q7n::ui
