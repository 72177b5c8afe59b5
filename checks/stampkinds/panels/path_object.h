// The path object controller: placed beside an owner image view and a path list, it makes the
// pair of path views over the owner, passes the chosen tool and the hide-paths switch to the
// editable view, redraws the owner when the list or the selection changes, and offers its host a
// small programming interface over the path list, the views' images and the reference images of
// the selected path.
//
// The controller owns the commands the editable view works through (with their undo manager, the
// application's clipboard, the file panels and the notification centre); the owner view and the
// list are its host's, and must outlive it. It follows PathChangeToolNotification from any sender.
//
// Main thread only.
#pragma once

#include <QPointer>

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

#include "checks/stampkinds/path_commands.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/cocoa/notification_center.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/vimage_buffer.h"

class QWidget;

namespace q7n::stampkinds {

class PathImageView;
class PathOwnerView;

// The index of viewAtIndex that names the owner view.
inline constexpr int kPathOwnerViewIndex = -1;

class PathObject {
public:
    // The outlets: the owner view and the path list (either may be null).
    PathObject(PathOwnerView* ownerView, PathList* pathArray);
    ~PathObject();
    PathObject(const PathObject&) = delete;
    PathObject& operator=(const PathObject&) = delete;

    // Makes the view pair over the owner, keeps it in subViews and starts following the tool, the
    // hide-paths switch, the list and the tool notification.
    void awakeFromNib();

    // The path list.
    std::size_t count() const;
    std::vector<std::size_t> selectionIndexes() const;
    std::vector<PathRef> getPaths() const;
    // Adds a live path for each record and clears the selection; false without a list.
    bool setPaths(std::span<const plist::Dict> records);
    // Removes every path, then adds the records' paths (selected, as added paths are).
    void replacePaths(std::span<const plist::Dict> records);
    void removeAllPaths();
    // The editable view's cut of the selected paths: on the pasteboard, and back by undo.
    void removeSelectedPaths();
    void trashAction() { removeSelectedPaths(); }
    // Move the selected paths, as one block, one place up or down the list.
    void movePrevious();
    void moveNext();
    PathRef getSelectedPath() const;

    // The views: kPathOwnerViewIndex the owner, else the path view at the index (null beyond).
    QWidget* viewAtIndex(int index) const;
    NSImagePtr imageAtIndex(int index) const;
    // That view's image becomes a copy of the buffer (none without a buffer).
    void setImage(const vImage_Buffer* buffer, int index);

    // Reference images of the selected path.
    // The editable view cuts a further one from the owner's current image.
    void addImage();
    void delImage(long index);
    // The last one takes the place of the one at the index, and the last entry goes.
    void replaceImage(long index);
    // The one at the index turned by half a turn.
    void image180(long index);

    // Accessors.
    PathOwnerView* ownerView() const { return ownerView_; }
    PathList* pathArray() const { return pathArray_; }
    PathCommands& commands() { return commands_; }
    PathUndoStack& undoManager() { return undo_; }
    // The views in order (a view that has gone is null in its place).
    std::vector<PathImageView*> subViews() const;
    void setSubViews(std::span<PathImageView* const> views);
    int tool() const { return tool_; }
    // Every editable view takes the tool; the observer hears it.
    void setTool(int tool);
    int hidePath() const { return hidePath_; }
    void setHidePath(int hide);
    // Called with the new tool after every setTool (the interface's binding).
    void setToolObserver(std::function<void(int)> observer) { toolObserver_ = std::move(observer); }

    // The editable view of subViews, or null.
    PathImageView* editableView() const;

private:
    void moveSelected(bool next);
    void redrawOwner() const;
    plist::Dict* selectedRecord() const;

    PathOwnerView* ownerView_;
    PathList* pathArray_;
    PathUndoStack undo_;
    PathCommands commands_;
    // Held weakly: the views belong to the owner view's widget tree.
    std::vector<QPointer<PathImageView>> subViews_;
    int tool_ = 0;
    int hidePath_ = 0;
    std::function<void(int)> toolObserver_;
    cocoa::NotificationCenter::Token toolToken_ = 0;
};

} // namespace q7n::stampkinds
