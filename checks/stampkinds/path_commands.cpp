// The path editor's commands. Invariants: the selection holds ascending indexes of paths in the
// list, each once; every undo step registered here names this object as its target, so that a
// command object that goes away takes its steps with it; a pending modify notification is a timer
// of the main run loop that this object invalidates when it goes away.
#include "checks/stampkinds/path_commands.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "platform/cocoa/cocoa_geometry.h"
#include "platform/log/debug_log.h"
#include "platform/system/typed_stream.h"
#include "platform/system/user_defaults.h"

namespace q7n::stampkinds {

namespace {

// Counting starts at 1 and only goes up, so no two items made in one run share an identity. Undo
// steps depend on that when they look an item up again.
std::atomic<std::uint64_t> gNextPathIdentity{1};

// A missing value and a value of another type both come back as an empty string, which the save
// commands take to mean that no image file name is known.
std::string stringOf(const std::optional<plist::Value>& v) {
    if (!v || !v->string()) return {};
    return *v->string();
}

} // namespace

// The new identity is not written into the record here. A kPathDcid that came in with a pasted or
// loaded record stays there until CopySelPath or registerCopyStep overwrites it.
PathRef makePathItem(plist::Dict record) {
    auto item = std::make_shared<PathItem>();
    item->record = std::move(record);
    item->identity = gNextPathIdentity.fetch_add(1);
    return item;
}

// ---- PathList ----

void PathList::changed() {
    if (observer_) observer_();
}

void PathList::addObject(PathRef path) {
    std::vector<PathRef> one{std::move(path)};
    addObjects(one);
}

void PathList::addObjects(std::span<const PathRef> paths) {
    insertObjects(paths, paths_.size());
}

// An index past the end is clamped: two paths inserted at 9 into a list of five land at 5 and 6,
// and the selection becomes {5, 6}. Null references are dropped, so the lookups may dereference
// each entry. With nothing to insert, the selection is still cleared and the observer still
// called.
void PathList::insertObjects(std::span<const PathRef> paths, std::size_t index) {
    index = std::min(index, paths_.size());
    std::vector<PathRef> added;
    for (const PathRef& p : paths)
        if (p) added.push_back(p);
    // As the controller does, what was inserted becomes the whole selection.
    paths_.insert(paths_.begin() + std::ptrdiff_t(index), added.begin(), added.end());
    selection_.clear();
    for (std::size_t i = 0; i < added.size(); ++i) selection_.push_back(index + i);
    changed();
}

// Selected indexes above the removed one move down by one so that they go on naming the same
// paths: with {1, 3, 4} selected, removing index 3 leaves {1, 3}, the new 3 being the old 4. A
// path that is not in the list changes nothing and does not call the observer.
void PathList::removeObject(const PathItem* path) {
    auto at = indexOf(path);
    if (!at) return;
    paths_.erase(paths_.begin() + std::ptrdiff_t(*at));
    std::vector<std::size_t> kept;
    for (std::size_t i : selection_) {
        if (i == *at) continue;
        kept.push_back(i > *at ? i - 1 : i);
    }
    selection_ = std::move(kept);
    changed();
}

void PathList::removeObjects(std::span<const PathRef> paths) {
    // A copy: the span may be the list's own selection.
    std::vector<PathRef> gone(paths.begin(), paths.end());
    // Each path is looked up afresh, so index shifts from earlier removals do no harm. The
    // observer is called once for each path actually removed, and may see the list half emptied.
    for (const PathRef& p : gone) removeObject(p.get());
}

void PathList::removeAllObjects() {
    paths_.clear();
    selection_.clear();
    changed();
}

// Items are compared by address, not by content, so two paths with equal records remain distinct.
std::optional<std::size_t> PathList::indexOf(const PathItem* path) const {
    if (!path) return std::nullopt;
    for (std::size_t i = 0; i < paths_.size(); ++i)
        if (paths_[i].get() == path) return i;
    return std::nullopt;
}

PathRef PathList::pathWithIdentity(std::uint64_t identity) const {
    for (const PathRef& p : paths_)
        if (p->identity == identity) return p;
    return nullptr;
}

// This establishes the selection invariant for whatever the caller passes: with five paths, {4, 1,
// 1, 9} becomes {1, 4}. The sort has to come before unique, which only drops neighbouring
// duplicates, and isSelected's binary search needs the order too.
void PathList::setSelectionIndexes(std::vector<std::size_t> indexes) {
    std::erase_if(indexes, [&](std::size_t i) { return i >= paths_.size(); });
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    selection_ = std::move(indexes);
    changed();
}

// The result is in list order, whatever order the paths were selected in. Indexing without a check
// relies on each change to the list also correcting the selection.
std::vector<PathRef> PathList::selectedObjects() const {
    std::vector<PathRef> out;
    for (std::size_t i : selection_) out.push_back(paths_[i]);
    return out;
}

// Paths that are not in the list are skipped without notice, and an empty span clears the
// selection.
void PathList::setSelectedObjects(std::span<const PathRef> paths) {
    std::vector<std::size_t> indexes;
    for (const PathRef& p : paths)
        if (auto i = indexOf(p.get())) indexes.push_back(*i);
    setSelectionIndexes(std::move(indexes));
}

// Selecting a path twice is harmless, because setSelectionIndexes drops the duplicate index.
void PathList::addSelectedObject(const PathItem* path) {
    auto i = indexOf(path);
    if (!i) return;
    std::vector<std::size_t> indexes = selection_;
    indexes.push_back(*i);
    setSelectionIndexes(std::move(indexes));
}

bool PathList::isSelected(const PathItem* path) const {
    auto i = indexOf(path);
    return i && std::binary_search(selection_.begin(), selection_.end(), *i);
}

// ---- PathUndoStack ----

void PathUndoStack::registerUndo(const void* target, std::function<void()> action) {
    // What an undo registers would be its redo step, which this editor never offers.
    if (undoing_ || !action) return;
    // Outside a grouping every step gets a group of its own and is undone by itself; inside one it
    // joins the open group at the back. The test for an empty stack keeps back() valid.
    if (depth_ == 0 || groups_.empty()) groups_.emplace_back();
    groups_.back().push_back(Step{target, std::move(action)});
}

void PathUndoStack::beginUndoGrouping() {
    // An empty group is opened now and dropped at its end when nothing was registered.
    if (depth_++ == 0) groups_.emplace_back();
}

// Only the outermost end closes the group, so nested groupings merge into a single undo. An end
// without a begin is ignored, which keeps the depth from going negative.
void PathUndoStack::endUndoGrouping() {
    if (depth_ == 0) return;
    if (--depth_ == 0 && !groups_.empty() && groups_.back().empty()) groups_.pop_back();
}

bool PathUndoStack::canUndo() const {
    return std::any_of(groups_.begin(), groups_.end(), [](const auto& g) { return !g.empty(); });
}

bool PathUndoStack::undo() {
    // Undo runs between events, never inside an open grouping.
    if (depth_ != 0) return false;
    while (!groups_.empty() && groups_.back().empty()) groups_.pop_back();
    if (groups_.empty()) return false;
    // The group leaves the stack before its steps run, so a step that clears or edits the stack
    // cannot destroy the steps being run.
    std::vector<Step> group = std::move(groups_.back());
    groups_.pop_back();
    undoing_ = true;
    // Steps run last to first, so each one meets the state that its own change left behind.
    for (auto it = group.rbegin(); it != group.rend(); ++it) it->action();
    undoing_ = false;
    return true;
}

// Inside an open grouping a fresh empty group replaces the cleared ones, so that later steps of
// that grouping still have their group and the matching end closes the right one.
void PathUndoStack::removeAllActions() {
    groups_.clear();
    if (depth_ > 0) groups_.emplace_back();
}

// Steps of other targets keep their place, even within a mixed group. Groups emptied by this are
// dropped, so that undo does not spend a call on them. The target is only compared as an address,
// never dereferenced.
void PathUndoStack::removeAllActionsWithTarget(const void* target) {
    for (auto& g : groups_) std::erase_if(g, [&](const Step& s) { return s.target == target; });
    // Keep the open group (the last one) even when it is empty.
    std::size_t keep = depth_ > 0 ? 1 : 0;
    std::vector<std::vector<Step>> kept;
    for (std::size_t i = 0; i < groups_.size(); ++i)
        if (!groups_[i].empty() || (keep && i + 1 == groups_.size())) kept.push_back(std::move(groups_[i]));
    groups_ = std::move(kept);
}

// ---- Pure pieces ----

std::string availableType(const PathPasteboard& pasteboard, std::span<const std::string_view> candidates) {
    // The pasteboard's order decides, not the order of the candidates: the first type it lists
    // that is also a candidate wins. An empty string means none matched.
    for (const std::string& t : pasteboard.types())
        if (std::find(candidates.begin(), candidates.end(), std::string_view(t)) != candidates.end())
            return t;
    return {};
}

std::vector<std::uint8_t> archivePathRecords(std::span<const plist::Dict> records) {
    plist::Array array;
    for (const plist::Dict& d : records) array.emplace_back(d);
    return typedstream::archive(plist::Value(std::move(array)));
}

std::vector<std::uint8_t> archivePaths(std::span<const PathRef> paths) {
    std::vector<plist::Dict> records;
    for (const PathRef& p : paths)
        if (p) records.push_back(p->record);
    return archivePathRecords(records);
}

// Reading is all or nothing: one element that is not a dictionary rejects the whole archive, so
// callers never get part of a list. An empty array is valid and gives an empty vector, not
// nullopt.
std::optional<std::vector<plist::Dict>> unarchivePathRecords(std::span<const std::uint8_t> bytes) {
    auto root = typedstream::unarchive(bytes);
    if (!root || !root->array()) return std::nullopt;
    std::vector<plist::Dict> out;
    for (const plist::Value& v : *root->array()) {
        if (!v.dict()) return std::nullopt;
        out.push_back(*v.dict());
    }
    return out;
}

// The shifted rectangle goes on to be compared with the paths after the one it matched. With the
// original at r and a first paste later in the list at r plus one offset, a second paste moves
// twice and ends at r plus two offsets.
NSRect pasteRect(NSRect r, std::span<const PathRef> list) {
    for (const PathRef& p : list) {
        auto other = pathRectValue(p->record, kPathRect);
        if (other && NSEqualRectsInt(r, *other)) r = NSOffsetRect(r, kPasteOffsetX, kPasteOffsetY);
    }
    return r;
}

// Points keep their relative place in the box: going from x 10, width 20 to x 18, width 40, a
// point at x 20 lies halfway and lands at 38. In paste both boxes have the same size, so the
// mapping is a plain shift. A record without points is left as it is.
void mapPathPoints(plist::Dict& record, NSRect from, NSRect to) {
    std::vector<NSPoint> points = pathPointsOf(record);
    if (points.empty()) return;
    for (NSPoint& p : points) {
        // A flat box (all points on one line) has nothing to scale along that axis: it moves.
        p.x = from.size.width != 0 ? NSMapPt(p, from, to).x : p.x - from.origin.x + to.origin.x;
        p.y = from.size.height != 0 ? NSMapPt(p, from, to).y : p.y - from.origin.y + to.origin.y;
    }
    record[kPathPoints] = pathPointsData(points);
}

// The path records sit in the property list as one data value holding a typed stream, not as
// nested dictionaries. A missing key, a wrong type or an unreadable archive gives nullopt, so the
// caller never has to deal with a partial document.
std::optional<PathDocument> readPathDocument(const std::filesystem::path& file) {
    auto root = plist::readFile(file);
    if (!root || !root->dict()) return std::nullopt;
    const plist::Value* name = root->find(kPathDocumentDropFileName);
    const plist::Value* array = root->find(kPathDocumentPathArray);
    if (!name || !name->string() || !array || !array->data()) return std::nullopt;
    auto records = unarchivePathRecords(array->data()->bytes);
    if (!records) return std::nullopt;
    return PathDocument{*name->string(), std::move(*records)};
}

// Only the image's file name is stored, not its pixels; openDocumentFile loads the image again
// from that name. The layout must stay in step with readPathDocument.
bool writePathDocument(const std::filesystem::path& file, std::string_view dropFileName,
                       std::span<const PathRef> paths) {
    plist::Dict doc;
    doc[kPathDocumentDropFileName] = std::string(dropFileName);
    doc[kPathDocumentPathArray] = plist::Data{archivePaths(paths)};
    return plist::writeFile(file, plist::Value(std::move(doc)));
}

// ---- PathCommands ----

PathCommands::PathCommands(PathList* controller, PathUndoStack* undoManager, PathPasteboard* pasteboard)
    : controller_(controller), undo_(undoManager), pasteboard_(pasteboard) {}

// Timers and undo steps both capture a bare pointer to this object, so both must be withdrawn
// before it goes. The undo stack is used here and therefore has to outlive the command object.
PathCommands::~PathCommands() {
    for (runloop::TimerId t : modifyTimers_) runloop::RunLoop::main().invalidate(t);
    if (undo_) undo_->removeAllActionsWithTarget(this);
}

UserDefaults& PathCommands::defaults() const {
    return defaults_ ? *defaults_ : UserDefaults::standard();
}

void PathCommands::redraw() {
    if (host_.redraw) host_.redraw();
}

std::vector<PathRef> PathCommands::ZadaVevav() const {
    return controller_ ? controller_->arrangedObjects() : std::vector<PathRef>{};
}

// The result is a separate vector, so callers such as cut can remove paths while looping over it.
std::vector<PathRef> PathCommands::PathSelectedArray() const {
    return controller_ ? controller_->selectedObjects() : std::vector<PathRef>{};
}

// With several paths selected this is the one nearest the start of the list, not the one selected
// first. Null when nothing is selected.
PathRef PathCommands::PathSelectedDC() const {
    auto selected = PathSelectedArray();
    return selected.empty() ? nullptr : selected.front();
}

// Observers are told only when the cut was really made, with 1 if it produced the path's first
// image and 0 otherwise. Without a host callback the image passed on is null.
PathCut PathCommands::setLocalImage(PathItem& path, int modify, int append) {
    NSImagePtr image = host_.ownerImage ? host_.ownerImage() : nullptr;
    PathCut cut = stampkinds::setLocalImage(path.record, image, modify, append);
    if (cut.done) notifyPathModify(cut.firstImage ? 1 : 0);
    return cut;
}

// The image is cut before the path enters the list, so the list's observer does not meet the path
// before that attempt. Adding also makes the path the whole selection, hence the notification. No
// undo step is registered here.
void PathCommands::AddPath(const PathRef& path) {
    if (!path) return;
    setLocalImage(*path, 0, 0);
    if (controller_) controller_->addObject(path);
    notifyPathSelectionChange();
}

// A source without points removes them from the target as well, so that the target does not keep
// an outline of its own that the source lacks.
void PathCommands::CopyPathPoints(const plist::Dict& source, plist::Dict& target) {
    auto it = source.find(kPathPoints);
    if (it == source.end())
        target.erase(kPathPoints);
    else
        target[kPathPoints] = it->second;
}

// Adding a copy replaces the selection with that copy, so the loop runs over the selection as it
// was at the start, and all copies are selected together afterwards. The copies lie exactly over
// their sources.
PathRef PathCommands::CopySelPath() {
    if (!controller_) return nullptr;
    std::vector<PathRef> copies;
    for (const PathRef& source : controller_->selectedObjects()) {
        // The record is a value: the copy owns its points and its reference images.
        PathRef copy = makePathItem(source->record);
        // The copied record still carries any id stored in the source's record; this makes it name
        // the copy.
        copy->record[kPathDcid] = std::int64_t(copy->identity);
        copy->record[kPathIsCopyPath] = 1;
        controller_->addObject(copy);
        copies.push_back(copy);
    }
    controller_->setSelectedObjects(copies);
    return PathSelectedDC();
}

// A null path, or one that is not in the list, clears the selection. The notification is sent in
// either case.
void PathCommands::SelectedPath(const PathRef& path) {
    if (controller_) {
        if (path && controller_->contains(path.get())) {
            std::vector<PathRef> one{path};
            controller_->setSelectedObjects(one);
        } else {
            controller_->setSelectionIndexes({});
        }
    }
    notifyPathSelectionChange();
}

void PathCommands::AddSelectedPath(const PathRef& path) {
    if (controller_ && path) controller_->addSelectedObject(path.get());
}

bool PathCommands::isSelectedPath(const PathRef& path) const {
    return controller_ && path && controller_->isSelected(path.get());
}

void PathCommands::RemovePath(const PathRef& path) {
    if (controller_ && path) controller_->removeObject(path.get());
}

void PathCommands::RemoveAllPath() {
    if (controller_) controller_->removeAllObjects();
}

void PathCommands::RemoveSelPath() {
    if (!controller_) return;
    controller_->removeObjects(controller_->selectedObjects());
    controller_->setSelectionIndexes({});
}

// ---- Saved geometry ----

namespace {

bool isPushed(const plist::Dict& d) {
    return pathNumber(d, kPathPush).value_or(0) == 1;
}

} // namespace

// Saves the geometry that popOffsetPath and swapPush work from, and returns how many paths were
// newly saved.
int PathCommands::pushPath() {
    int n = 0;
    for (const PathRef& p : PathSelectedArray()) {
        plist::Dict& d = p->record;
        // A path already saved is skipped, so that a repeated push does not overwrite the starting
        // position with a moved one.
        if (pathNumber(d, kPathPush).value_or(0) != 0) continue;
        d[kPathPush] = 1;
        d[kPathRect2] = rectValue(pathRectValue(d, kPathRect).value_or(NSRect{}));
        // A path without points must also lose any saved ones left from an earlier push, or they
        // would pass for part of this save.
        auto points = d.find(kPathPoints);
        if (points != d.end())
            d[kPathPoints2] = points->second;
        else
            d.erase(kPathPoints2);
        ++n;
    }
    return n;
}

// The offset counts from the saved geometry, not from the last call: with x saved at 100, calls
// with dx 5 and then 8 give 105 and 108, not 113. A drag therefore passes its total distance each
// time, and rounding errors do not add up.
int PathCommands::popOffsetPath(float dx, float dy) {
    int n = 0;
    for (const PathRef& p : PathSelectedArray()) {
        plist::Dict& d = p->record;
        if (!isPushed(d)) continue;
        NSRect saved = pathRectValue(d, kPathRect2).value_or(NSRect{});
        d[kPathRect] = rectValue(NSOffsetRect(saved, dx, dy));
        auto savedPoints = d.find(kPathPoints2);
        // Points move only when the path has points now and a saved block exists; otherwise the
        // rectangle moves alone.
        if (d.contains(kPathPoints) && savedPoints != d.end() && savedPoints->second.data()) {
            // The saved block read as the points it holds.
            std::vector<NSPoint> points = pathPointsOf(plist::Dict{{kPathPoints, savedPoints->second}});
            for (NSPoint& q : points) q.x += dx, q.y += dy;
            d[kPathPoints] = pathPointsData(points);
        }
        ++n;
    }
    return n;
}

// Drops the saved geometry without restoring it: the current rectangle and points stay, and the
// next pushPath can save again.
void PathCommands::pushRemove() {
    for (const PathRef& p : PathSelectedArray()) {
        plist::Dict& d = p->record;
        d[kPathPush] = 0;
        d[kPathRect2] = rectValue(NSRect{});
        d.erase(kPathPoints2);
    }
}

// The saved flag stays set, so a second call brings back the first state. Points change places
// only when both sets exist; otherwise just the rectangles do.
int PathCommands::swapPush() {
    int n = 0;
    for (const PathRef& p : PathSelectedArray()) {
        plist::Dict& d = p->record;
        if (!isPushed(d)) continue;
        std::swap(d[kPathRect], d[kPathRect2]);
        auto a = d.find(kPathPoints), b = d.find(kPathPoints2);
        if (a != d.end() && b != d.end()) std::swap(a->second, b->second);
        ++n;
    }
    return n;
}

// ---- Undo ----

void PathCommands::registerCopyStep(const PathRef& path, void (PathCommands::*step)(const plist::Dict&)) {
    if (!path) return;
    // The copy keeps the identity, so that the step finds the live path wherever it then stands.
    path->record[kPathDcid] = std::int64_t(path->identity);
    if (!undo_) return;
    // The record is copied at registration, so a step meant to restore geometry has to be
    // registered before that geometry changes.
    undo_->registerUndo(this, [this, step, copy = path->record] { (this->*step)(copy); });
}

void PathCommands::resist_move_undo(const PathRef& path) {
    registerCopyStep(path, &PathCommands::undoMovePath);
}

void PathCommands::resist_new_undo(const PathRef& path) {
    registerCopyStep(path, &PathCommands::undoNewPath);
}

// Unlike the other steps this one holds the item itself, which keeps it alive after removal. It
// comes back with the same identity, so that older steps naming it work again.
void PathCommands::resist_cut_undo(const PathRef& path) {
    if (!path || !undo_) return;
    undo_->registerUndo(this, [this, path] { undoCutPastePath(path); });
}

namespace {

// Null when the copy has no integer id or its path is no longer in the list; the undo steps then
// do nothing.
PathRef liveOf(const PathList* controller, const plist::Dict& copy) {
    if (!controller) return nullptr;
    auto id = copy.find(kPathDcid);
    if (id == copy.end() || !id->second.isInteger()) return nullptr;
    return controller->pathWithIdentity(std::uint64_t(std::get<std::int64_t>(id->second.storage())));
}

} // namespace

void PathCommands::undoMovePath(const plist::Dict& copy) {
    PathRef live = liveOf(controller_, copy);
    if (!live) return;
    // A copy without a usable rectangle restores nothing at all, rather than just the other keys.
    auto rect = pathRectValue(copy, kPathRect);
    if (!rect || NSIsEmptyRect(*rect)) return;
    // The geometry, the preview and the verdict come back; a key the copy lacks goes, so that a
    // rectangle made a polygon is a rectangle again. The reference images are not restored.
    for (const char* key : {kPathRect, kPathImage, kPathPoints, kPathNG, kPathSearch}) {
        auto it = copy.find(key);
        if (it == copy.end())
            live->record.erase(key);
        else
            live->record[key] = it->second;
    }
}

void PathCommands::undoNewPath(const plist::Dict& copy) {
    if (PathRef live = liveOf(controller_, copy)) RemovePath(live);
}

// The path returns at the end of the list, not at its former place, and becomes the selection.
void PathCommands::undoCutPastePath(const PathRef& path) {
    if (controller_ && path) controller_->addObject(path);
}

void PathCommands::undo() {
    if (undo_) undo_->undo();
    redraw();
}

void PathCommands::redo() {
    // No step registers a redo step: the undo manager has nothing to redo.
    redraw();
}

void PathCommands::delete_() {
    RemoveSelPath();
    redraw();
}

// This clears the whole stack, including steps that other targets registered.
void PathCommands::clearUndo() {
    if (undo_) undo_->removeAllActions();
}

// ---- Pasteboard ----

bool PathCommands::pasteboardOffersPaths() const {
    if (!pasteboard_) return false;
    // File names are a candidate so that a pasteboard listing them ahead of paths answers with
    // that type and is not treated as offering paths.
    const std::string_view candidates[] = {kMyPathType, kFilenamesPboardType};
    return availableType(*pasteboard_, candidates) == kMyPathType;
}

void PathCommands::copy() {
    if (!pasteboard_) return;
    pasteboard_->declareAndSetData(kMyPathType, archivePaths(PathSelectedArray()));
}

// The copy has to come first, since removing the paths empties the selection it reads. The
// grouping lets one undo bring all of them back.
void PathCommands::cut() {
    copy();
    UndoGrouping group(undo_);
    for (const PathRef& p : PathSelectedArray()) {
        resist_cut_undo(p);
        RemovePath(p);
    }
    redraw();
}

// The archive is read completely before anything changes, so unreadable data leaves the list and
// its selection alone.
void PathCommands::paste() {
    if (!controller_ || !pasteboardOffersPaths()) return;
    auto bytes = pasteboard_->dataForType(kMyPathType);
    if (!bytes) return;
    auto records = unarchivePathRecords(*bytes);
    if (!records) return;
    UndoGrouping group(undo_);
    std::vector<PathRef> pasted;
    for (plist::Dict& record : *records) {
        NSRect old = pathRectValue(record, kPathRect).value_or(NSRect{});
        // The list is fetched again for each record, so paths pasted earlier in this loop count as
        // occupied places too.
        NSRect r = pasteRect(old, controller_->arrangedObjects());
        mapPathPoints(record, old, r);
        record[kPathRect] = rectValue(r);
        PathRef item = makePathItem(std::move(record));
        controller_->addObject(item);
        resist_new_undo(item);
        pasted.push_back(item);
    }
    // Each addObject selected only its own path; this selects the whole pasted set.
    controller_->setSelectedObjects(pasted);
    redraw();
}

void PathCommands::selectAll() {
    if (controller_) {
        std::vector<std::size_t> all(controller_->count());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        controller_->setSelectionIndexes(std::move(all));
    }
    redraw();
}

// ---- Documents ----

void PathCommands::newDocument() {
    if (host_.setOwnerImage) host_.setOwnerImage(nullptr);
    RemoveAllPath();
    redraw();
}

void PathCommands::openDocument() {
    if (!host_.runOpenPanel) return;
    auto file = host_.runOpenPanel(kPathDocumentExtension);
    if (!file) return;
    openDocumentFile(*file);
    redraw();
}

// The file is read before newDocument clears anything, so a file that cannot be read leaves the
// current paths and image in place.
bool PathCommands::openDocumentFile(const std::filesystem::path& file) {
    auto doc = readPathDocument(file);
    if (!doc) return false;
    newDocument();
    // Saving reads the image name back from this default, so it must be set for the opened
    // document to be saved again.
    defaults().set(kDropFileNameKey, doc->dropFileName);
    if (host_.setOwnerImage) host_.setOwnerImage(NSImage::imageWithContentsOfFile(doc->dropFileName));
    if (controller_) {
        std::vector<PathRef> paths;
        for (plist::Dict& d : doc->paths) paths.push_back(makePathItem(std::move(d)));
        controller_->addObjects(paths);
        // addObjects selects everything it inserts; an opened document starts with no selection.
        controller_->setSelectionIndexes({});
    }
    return true;
}

void PathCommands::saveDocument() {
    if (stringOf(defaults().object(kDropFileNameKey)).empty() || !controller_ || !host_.runSavePanel) return;
    auto file = host_.runSavePanel(kPathDocumentProposedName);
    if (!file) return;
    saveDocumentFile(*file);
}

// The conditions are tested again because this can be called without going through saveDocument.
// Only a failed write is logged; a missing image name or list just returns false.
bool PathCommands::saveDocumentFile(const std::filesystem::path& file) {
    std::string image = stringOf(defaults().object(kDropFileNameKey));
    if (image.empty() || !controller_) return false;
    if (writePathDocument(file, image, controller_->arrangedObjects())) return true;
    Write2Log(kSaveDocumentErrorLog);
    return false;
}

// Without an undo stack every command is refused, not just undo. An action that none of the tests
// name is refused as well.
bool PathCommands::validateMenuItem(std::string_view action) const {
    if (!undo_) return false;
    const bool hasPaths = controller_ && !controller_->empty();
    if (action == kActionUndo) return undo_->canUndo();
    if (action == kActionDelete || action == kActionCut || action == kActionCopy)
        return controller_ && !controller_->selectionIndexes().empty();
    if (action == kActionPaste) return pasteboardOffersPaths();
    if (action == kActionSelectAll || action == kActionNewDocument || action == kActionSaveDocument)
        return hasPaths;
    return action == kActionOpenDocument;
}

// ---- Notifications ----

void PathCommands::notifyPathChangedRect() {
    if (notifications_.pathChangedRect) notifications_.pathChangedRect();
}

void PathCommands::notifyPathChangeTool(int tool) {
    if (notifications_.pathChangeTool) notifications_.pathChangeTool(tool);
}

void PathCommands::notifyPathSelectionChange() {
    if (notifications_.pathSelectionChange) notifications_.pathSelectionChange();
}

// The timer's id is known only after addTimer returns, yet the callback needs it, so both share it
// through a pointer filled in afterwards. The id is also kept in modifyTimers_ so that the
// destructor can cancel a timer that has not fired.
void PathCommands::notifyPathModify(int first) {
    // The observers hear of the cut once the event that made it has been handled.
    auto id = std::make_shared<runloop::TimerId>(0);
    *id = runloop::RunLoop::main().addTimer(0, kPathModifyDelaySeconds, false,
                                            [this, id, first] { modifyChange(*id, first); });
    modifyTimers_.push_back(*id);
}

// The timer is taken out of the list before the observer runs, so modifyTimers_ holds only pending
// ones and an observer may start another cut.
void PathCommands::modifyChange(runloop::TimerId timer, int first) {
    runloop::RunLoop::main().invalidate(timer);
    std::erase(modifyTimers_, timer);
    if (notifications_.pathModifyChange) notifications_.pathModifyChange(first);
}

void PathCommands::notifyMouseMoved(NSPoint mouseLoc, int hidePath, NSRect magnificationRect) {
    if (notifications_.mouseMoved) notifications_.mouseMoved(mouseLoc, hidePath, magnificationRect);
}

} // namespace q7n::stampkinds
