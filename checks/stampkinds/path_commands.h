// The path editor's commands, without windows: the path list with its selection (the array
// controller's role), the saved geometry that lets a drag move many paths live, undo steps keyed by
// the record's identity, copy, cut and paste through a pasteboard, path documents ("v45c"), the
// menu validation and the editor's notifications. The editable path view and the path object
// controller call these; they fill the host's callbacks (image, redraw, file panels) and back the
// pasteboard with the toolkit's clipboard.
//
// Identity: a path in the list is a PathItem, a record with a number of its own that no other item
// ever gets. An undo step keeps a copy of the record whose "dcid" holds that number, and finds the
// live item again by it; a removed and re-made item never answers for an old step.
//
// Records are values: a copy owns its points, reference images and every other key, so moving or
// swapping a path never changes another.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checks/stampkinds/path_record.h"
#include "platform/cocoa/bitmap_image.h"
#include "platform/cocoa/cocoa_types.h"
#include "platform/system/property_list.h"
#include "platform/system/run_loop.h"

namespace q7n {
class UserDefaults;
}

namespace q7n::stampkinds {

// ---- Names the editor shares with its hosts ----

// The pasteboard type of a path list, and the file-names type a paste gives way to.
inline constexpr const char* kMyPathType = "MyPathType";
inline constexpr const char* kFilenamesPboardType = "NSFilenamesPboardType";
// Path documents.
inline constexpr const char* kPathDocumentExtension = "v45c";
inline constexpr const char* kPathDocumentProposedName = "Sample.v45c";
inline constexpr const char* kPathDocumentDropFileName = "dropFileName";
inline constexpr const char* kPathDocumentPathArray = "pathArray";
// The user default holding the image file the editor shows.
inline constexpr const char* kDropFileNameKey = "dropFileName";
inline constexpr const char* kSaveDocumentErrorLog = "saveDocument Error!";

// Notifications, and the keys of their user information.
inline constexpr const char* kPathChangedRectNotification = "PathChangedRectNotification";
inline constexpr const char* kPathChangeToolNotification = "PathChangeToolNotification";
inline constexpr const char* kPathSelectionChangeNotification = "PathSelectionChangeNotification";
inline constexpr const char* kPathModifyChangeNotification = "PathModifyChangeNotification";
inline constexpr const char* kMouseMovedNotification = "MouseMovedNotification";
inline constexpr const char* kPathChangeToolKey = "PathChangeToolKey";
inline constexpr const char* kFirstImageKey = "firstImage";
inline constexpr const char* kMouseLocKey = "mouseLoc";
inline constexpr const char* kHidePathKey = "hidePath";
inline constexpr const char* kMagnificationRectKey = "magnificationRect";
// The modify notification reaches its observers this long after the cut.
inline constexpr double kPathModifyDelaySeconds = 0.01;
// A paste that lands on a path of the same rectangle moves by this much (logical units).
inline constexpr float kPasteOffsetX = 5;
inline constexpr float kPasteOffsetY = -5;

// Menu actions validateMenuItem knows.
inline constexpr const char* kActionUndo = "undo:";
inline constexpr const char* kActionRedo = "redo:";
inline constexpr const char* kActionDelete = "delete:";
inline constexpr const char* kActionCut = "cut:";
inline constexpr const char* kActionCopy = "copy:";
inline constexpr const char* kActionPaste = "paste:";
inline constexpr const char* kActionSelectAll = "selectAll:";
inline constexpr const char* kActionNewDocument = "newDocument:";
inline constexpr const char* kActionOpenDocument = "openDocument:";
inline constexpr const char* kActionSaveDocument = "saveDocument:";

// ---- A live path ----

struct PathItem {
    plist::Dict record;
    std::uint64_t identity = 0;
};
using PathRef = std::shared_ptr<PathItem>;

// A new live path over the record, with an identity never given before.
PathRef makePathItem(plist::Dict record);

// ---- The path list: ordered paths and the selection ----

// Holds the paths in order and the indexes of the selected ones (ascending). As an array
// controller does, adding paths selects just them, and removing paths drops them from the
// selection while the rest stays selected.
class PathList {
public:
    const std::vector<PathRef>& arrangedObjects() const { return paths_; }
    std::size_t count() const { return paths_.size(); }
    bool empty() const { return paths_.empty(); }

    // Appended at the end; the selection becomes the added paths. Null paths are skipped.
    void addObject(PathRef path);
    void addObjects(std::span<const PathRef> paths);
    // Inserted as one block at the index (clamped to the count); the selection becomes them.
    void insertObjects(std::span<const PathRef> paths, std::size_t index);
    void removeObject(const PathItem* path);
    void removeObjects(std::span<const PathRef> paths);
    void removeAllObjects();

    std::optional<std::size_t> indexOf(const PathItem* path) const;
    bool contains(const PathItem* path) const { return indexOf(path).has_value(); }
    // The live path of that identity, or null.
    PathRef pathWithIdentity(std::uint64_t identity) const;

    const std::vector<std::size_t>& selectionIndexes() const { return selection_; }
    // Indexes beyond the list are dropped; the rest are kept sorted and once each.
    void setSelectionIndexes(std::vector<std::size_t> indexes);
    std::vector<PathRef> selectedObjects() const;
    // Selects just these paths (those in the list).
    void setSelectedObjects(std::span<const PathRef> paths);
    void addSelectedObject(const PathItem* path);
    bool isSelected(const PathItem* path) const;

    // Called after the content or the selection changed (the redraw of the owner).
    void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

private:
    void changed();

    std::vector<PathRef> paths_;
    std::vector<std::size_t> selection_;
    std::function<void()> observer_;
};

// ---- The undo manager ----

// Undo steps in groups: every step registered while a grouping is open (UndoGrouping) belongs to
// it, and undo performs the last group's steps, last registered first. A step registered with no
// grouping open is a group of its own. Nothing is ever redone: steps registered while an undo runs
// are dropped, and canRedo stays false.
class PathUndoStack {
public:
    void registerUndo(const void* target, std::function<void()> action);
    void beginUndoGrouping();
    void endUndoGrouping();

    bool canUndo() const;
    bool canRedo() const { return false; }
    bool isUndoing() const { return undoing_; }
    // Performs the last group; false when there is none.
    bool undo();
    void removeAllActions();
    void removeAllActionsWithTarget(const void* target);
    std::size_t groupCount() const { return groups_.size(); }

private:
    struct Step {
        const void* target;
        std::function<void()> action;
    };
    std::vector<std::vector<Step>> groups_;
    int depth_ = 0;
    bool undoing_ = false;
};

// Opens a grouping for its life (null stack: nothing).
class UndoGrouping {
public:
    explicit UndoGrouping(PathUndoStack* stack) : stack_(stack) {
        if (stack_) stack_->beginUndoGrouping();
    }
    ~UndoGrouping() {
        if (stack_) stack_->endUndoGrouping();
    }
    UndoGrouping(const UndoGrouping&) = delete;
    UndoGrouping& operator=(const UndoGrouping&) = delete;

private:
    PathUndoStack* stack_;
};

// ---- The pasteboard ----

// The general pasteboard as the editor sees it; the panels back it with the toolkit's clipboard.
class PathPasteboard {
public:
    virtual ~PathPasteboard() = default;
    // The types offered, in the pasteboard's order.
    virtual std::vector<std::string> types() const = 0;
    virtual std::optional<std::vector<std::uint8_t>> dataForType(std::string_view type) const = 0;
    // Declares the one type (no owner) and puts the bytes under it.
    virtual void declareAndSetData(std::string_view type, std::vector<std::uint8_t> bytes) = 0;
};

// The first type the pasteboard offers that is one of the candidates; empty when none is.
std::string availableType(const PathPasteboard& pasteboard, std::span<const std::string_view> candidates);

// ---- Pure pieces of the commands ----

// The archive of the paths' records as an array (the pasteboard's and the documents' bytes).
std::vector<std::uint8_t> archivePaths(std::span<const PathRef> paths);
std::vector<std::uint8_t> archivePathRecords(std::span<const plist::Dict> records);
// The records of such an archive; nothing when it does not unarchive or is not an array of
// dictionaries.
std::optional<std::vector<plist::Dict>> unarchivePathRecords(std::span<const std::uint8_t> bytes);

// Where a pasted rectangle lands: for each path of the list in order, a rectangle equal to the
// path's after rounding both to integers moves by (+5, -5).
NSRect pasteRect(NSRect r, std::span<const PathRef> list);
// The polygon points mapped from one rectangle into another (no points: unchanged).
void mapPathPoints(plist::Dict& record, NSRect from, NSRect to);

struct PathDocument {
    std::string dropFileName;
    std::vector<plist::Dict> paths;
};
// A document of the file; nothing when it is no dictionary, lacks either entry or its archive
// does not unarchive.
std::optional<PathDocument> readPathDocument(const std::filesystem::path& file);
// Writes the document atomically; false on any failure (the old file stays).
bool writePathDocument(const std::filesystem::path& file, std::string_view dropFileName,
                       std::span<const PathRef> paths);

// ---- The commands ----

// What the editable view gives the commands.
struct PathEditorHost {
    // The owner view's image (the one paths are cut from), and setting it (null: none).
    std::function<NSImagePtr()> ownerImage;
    std::function<void(NSImagePtr)> setOwnerImage;
    std::function<void()> redraw;
    // The open panel restricted to the extension, and the save panel with the proposed name;
    // nothing when cancelled.
    std::function<std::optional<std::filesystem::path>(std::string_view extension)> runOpenPanel;
    std::function<std::optional<std::filesystem::path>(std::string_view proposedName)> runSavePanel;
};

// The five notifications, as callbacks of the hosts (unset ones are not posted).
struct PathNotifications {
    std::function<void()> pathChangedRect;
    std::function<void(int tool)> pathChangeTool;
    std::function<void()> pathSelectionChange;
    std::function<void(int firstImage)> pathModifyChange;
    std::function<void(NSPoint mouseLoc, int hidePath, NSRect magnificationRect)> mouseMoved;
};

class PathCommands {
public:
    // The list (the controller), the undo manager and the pasteboard may each be null: the
    // commands then do what the editor does without them.
    PathCommands(PathList* controller, PathUndoStack* undoManager, PathPasteboard* pasteboard);
    ~PathCommands();
    PathCommands(const PathCommands&) = delete;
    PathCommands& operator=(const PathCommands&) = delete;

    void setHost(PathEditorHost host) { host_ = std::move(host); }
    void setNotifications(PathNotifications n) { notifications_ = std::move(n); }
    // The store of the "dropFileName" default (the application's when not set).
    void setUserDefaults(UserDefaults* defaults) { defaults_ = defaults; }

    PathList* controller() const { return controller_; }
    PathUndoStack* undoManager() const { return undo_; }

    // List and selection.
    std::vector<PathRef> ZadaVevav() const;
    std::vector<PathRef> PathSelectedArray() const;
    PathRef PathSelectedDC() const;
    // Cuts the path's first reference image, adds it and posts the selection change.
    void AddPath(const PathRef& path);
    // The target's "pathPoints" becomes a copy of the source's (removed when the source has none).
    static void CopyPathPoints(const plist::Dict& source, plist::Dict& target);
    // Duplicates the selected paths (identity in "dcid", "isCopyPath" 1), selects the duplicates
    // and returns the first; null when nothing was selected.
    PathRef CopySelPath();
    void SelectedPath(const PathRef& path);
    void AddSelectedPath(const PathRef& path);
    bool isSelectedPath(const PathRef& path) const;
    void RemovePath(const PathRef& path);
    void RemoveAllPath();
    void RemoveSelPath();

    // The reference cut of the path from the owner's image; posts the modify notification when a
    // cut was made.
    PathCut setLocalImage(PathItem& path, int modify, int append);

    // Saved geometry of the selected paths; the counts are the paths changed.
    int pushPath();
    int popOffsetPath(float dx, float dy);
    void pushRemove();
    int swapPush();

    // Undo.
    void resist_move_undo(const PathRef& path);
    void resist_new_undo(const PathRef& path);
    void resist_cut_undo(const PathRef& path);
    void undoMovePath(const plist::Dict& copy);
    void undoNewPath(const plist::Dict& copy);
    void undoCutPastePath(const PathRef& path);
    void undo();
    void redo();
    void delete_();
    void clearUndo();

    // Pasteboard and documents.
    void copy();
    void cut();
    void paste();
    void selectAll();
    void newDocument();
    void openDocument();
    void saveDocument();
    // The document steps after the panel: true when the file was taken / written.
    bool openDocumentFile(const std::filesystem::path& file);
    bool saveDocumentFile(const std::filesystem::path& file);
    bool validateMenuItem(std::string_view action) const;

    // Notifications.
    void notifyPathChangedRect();
    void notifyPathChangeTool(int tool);
    void notifyPathSelectionChange();
    // Posted kPathModifyDelaySeconds later through the main run loop's timers.
    void notifyPathModify(int first);
    void notifyMouseMoved(NSPoint mouseLoc, int hidePath, NSRect magnificationRect);

private:
    // Stores the path's identity in its "dcid" and registers the step with a copy of the record.
    void registerCopyStep(const PathRef& path, void (PathCommands::*step)(const plist::Dict&));
    void modifyChange(runloop::TimerId timer, int first);
    void redraw();
    UserDefaults& defaults() const;
    bool pasteboardOffersPaths() const;

    PathList* controller_;
    PathUndoStack* undo_;
    PathPasteboard* pasteboard_;
    UserDefaults* defaults_ = nullptr;
    PathEditorHost host_;
    PathNotifications notifications_;
    std::vector<runloop::TimerId> modifyTimers_;
};

} // namespace q7n::stampkinds
