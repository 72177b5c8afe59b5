// The path object controller. Invariants: the commands' host reads and sets the owner view's image
// and redraws the owner; the list's observer and the tool notification's observer refer to this
// object and are removed with it; the views are held weakly, so a view that the owner's widget
// tree has destroyed is never reached.
#include "checks/stampkinds/panels/path_object.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "checks/matching/ic_image_ops.h"
#include "checks/stampkinds/panels/path_commands_qt.h"
#include "checks/stampkinds/panels/path_image_view.h"
#include "checks/stampkinds/path_record.h"
#include "imaging/formats/argb_images.h"

namespace q7n::stampkinds {

namespace {

// A packed reference image decoded into a buffer that frees itself.
struct DecodedImage {
    // The buffer starts zeroed, so with no data the destructor frees a null pointer, which does
    // nothing.
    vImage_Buffer buffer{};
    bool ok = false;
    explicit DecodedImage(const plist::Data* data) {
        if (data) ok = vimDataToBuffer(*data, &buffer);
    }
    ~DecodedImage() { std::free(buffer.data); }
    // A copy would hold the same data pointer and both destructors would free it, so copying is
    // ruled out.
    DecodedImage(const DecodedImage&) = delete;
    DecodedImage& operator=(const DecodedImage&) = delete;
};

// The array returned lies inside the record: erasing or changing entries through it alters the
// path itself. Null means the record has no such key.
plist::Array* referenceImages(plist::Dict& path) {
    auto it = path.find(kPathVimDatas);
    return it == path.end() ? nullptr : it->second.array();
}

} // namespace

// The commands keep the address of undo_, which is declared before commands_ and so is built first
// and destroyed last.
PathObject::PathObject(PathOwnerView* ownerView, PathList* pathArray)
    : ownerView_(ownerView), pathArray_(pathArray), commands_(pathArray, &undo_, &generalPathPasteboard()) {
    PathEditorHost host;
    // The callbacks read ownerView_ through this each time they run. That holds because commands_
    // is a member and the controller can be neither copied nor moved.
    host.ownerImage = [this] { return ownerView_ ? ownerView_->image() : NSImagePtr(); };
    host.setOwnerImage = [this](NSImagePtr image) {
        if (ownerView_) ownerView_->setImage(std::move(image));
    };
    host.redraw = [this] { redrawOwner(); };
    // The panels must be filled in before the host is moved into the commands on the next line.
    setPathDocumentPanels(host);
    commands_.setHost(std::move(host));
    commands_.setNotifications(postedPathNotifications());
}

PathObject::~PathObject() {
    cocoa::NotificationCenter::defaultCenter().removeObserver(toolToken_);
    // The observer set in awakeFromNib captures this, and the list outlives the controller, so a
    // later change to the list would call into a destroyed object.
    if (pathArray_) pathArray_->setObserver(nullptr);
    // The views outlive their controller in the owner's widget tree: they must not reach it.
    for (PathImageView* view : subViews())
        if (view && view->pathController() == &commands_) view->setPathController(nullptr);
}

void PathObject::awakeFromNib() {
    const std::vector<PathImageView*> views = PathImageView::addPathImageView(ownerView_, &commands_);
    setSubViews(views);
    if (pathArray_) pathArray_->setObserver([this] { redrawOwner(); });
    // The token guards against a second registration: the destructor removes only the one token
    // kept here.
    if (toolToken_ == 0)
        toolToken_ = cocoa::NotificationCenter::defaultCenter().addObserver(
            kPathChangeToolNotification, [this](const plist::Value& info) {
                // A notification without the tool key, or with a value that is not a number,
                // leaves the current tool alone.
                const plist::Value* tool = info.find(kPathChangeToolKey);
                if (auto number = tool ? tool->number() : std::nullopt) setTool(int(*number));
            });
}

// Serves both as the list's observer and as the commands' redraw callback. QWidget::update only
// schedules a paint, so several calls in a row cost little.
void PathObject::redrawOwner() const {
    if (ownerView_) ownerView_->update();
    for (PathImageView* view : subViews())
        if (view) view->update();
}

// ---- The path list ----

std::size_t PathObject::count() const {
    return pathArray_ ? pathArray_->count() : 0;
}

std::vector<std::size_t> PathObject::selectionIndexes() const {
    return pathArray_ ? pathArray_->selectionIndexes() : std::vector<std::size_t>{};
}

std::vector<PathRef> PathObject::getPaths() const {
    return pathArray_ ? pathArray_->arrangedObjects() : std::vector<PathRef>{};
}

bool PathObject::setPaths(std::span<const plist::Dict> records) {
    if (!pathArray_) return false;
    std::vector<PathRef> paths;
    for (const plist::Dict& record : records) paths.push_back(makePathItem(record));
    pathArray_->addObjects(paths);
    // Added paths arrive selected, so the selection is cleared after the add; replacePaths leaves
    // it as it is.
    pathArray_->setSelectionIndexes({});
    return true;
}

void PathObject::replacePaths(std::span<const plist::Dict> records) {
    removeAllPaths();
    if (!pathArray_) return;
    std::vector<PathRef> paths;
    for (const plist::Dict& record : records) paths.push_back(makePathItem(record));
    pathArray_->addObjects(paths);
}

void PathObject::removeAllPaths() {
    if (pathArray_) pathArray_->removeAllObjects();
    // Redrawing here does not depend on the list's observer, which is set only in awakeFromNib.
    redrawOwner();
}

void PathObject::removeSelectedPaths() {
    if (!editableView() || !getSelectedPath()) return;
    commands_.cut();
}

void PathObject::moveSelected(bool next) {
    if (!pathArray_ || pathArray_->selectionIndexes().empty()) return;
    // Both the index and the selected paths are read before the removal, which changes them. With
    // A B C D and B, D selected, first is 1 and A C remain: next inserts at min(2, 2) = 2, giving
    // A C B D; previous inserts at 0, giving B D A C.
    const std::size_t first = pathArray_->selectionIndexes().front();
    const std::vector<PathRef> selected = pathArray_->selectedObjects();
    pathArray_->removeObjects(selected);
    // Paths that were apart come back as one block.
    const std::size_t at = next ? std::min(first + 1, pathArray_->count()) : (first == 0 ? 0 : first - 1);
    pathArray_->insertObjects(selected, at);
}

void PathObject::movePrevious() {
    moveSelected(false);
}

void PathObject::moveNext() {
    moveSelected(true);
}

PathRef PathObject::getSelectedPath() const {
    return commands_.PathSelectedDC();
}

// The pointer outlives the local PathRef, so use it only while something else, such as the list,
// still holds the path.
plist::Dict* PathObject::selectedRecord() const {
    PathRef path = getSelectedPath();
    return path ? &path->record : nullptr;
}

// ---- Views and their images ----

std::vector<PathImageView*> PathObject::subViews() const {
    // Views that have gone stay as null entries, which keeps the indexes of the others steady;
    // callers must test each one.
    std::vector<PathImageView*> out;
    for (const QPointer<PathImageView>& view : subViews_) out.push_back(view.data());
    return out;
}

void PathObject::setSubViews(std::span<PathImageView* const> views) {
    subViews_.assign(views.begin(), views.end());
}

PathImageView* PathObject::editableView() const {
    for (PathImageView* view : subViews())
        if (view && view->isEditable()) return view;
    return nullptr;
}

QWidget* PathObject::viewAtIndex(int index) const {
    if (index == kPathOwnerViewIndex) return ownerView_;
    // The negative test comes before the cast, which would turn a negative index into a huge one.
    if (index < 0 || std::size_t(index) >= subViews_.size()) return nullptr;
    return subViews_[std::size_t(index)].data();
}

NSImagePtr PathObject::imageAtIndex(int index) const {
    if (index == kPathOwnerViewIndex) return ownerView_ ? ownerView_->image() : nullptr;
    // The cast holds because the owner's index was dealt with above, so what is left comes from
    // subViews_ or is null.
    auto* view = static_cast<PathImageView*>(viewAtIndex(index));
    return view ? view->image() : nullptr;
}

void PathObject::setImage(const vImage_Buffer* buffer, int index) {
    NSImagePtr image = buffer ? vImage2NSImage(buffer) : nullptr;
    if (index == kPathOwnerViewIndex) {
        if (ownerView_) ownerView_->setImage(std::move(image));
    } else if (auto* view = static_cast<PathImageView*>(viewAtIndex(index))) {
        view->setImage(std::move(image));
    }
}

// ---- Reference images of the selected path ----

void PathObject::addImage() {
    PathRef path = getSelectedPath();
    if (!editableView() || !path) return;
    commands_.setLocalImage(*path, 0, 1);
}

void PathObject::delImage(long index) {
    plist::Dict* path = selectedRecord();
    plist::Array* images = path ? referenceImages(*path) : nullptr;
    // With three images only 0 to 2 pass; anything else changes nothing.
    if (!images || index < 0 || std::size_t(index) >= images->size()) return;
    images->erase(images->begin() + index);
}

void PathObject::replaceImage(long index) {
    plist::Dict* path = editableView() ? selectedRecord() : nullptr;
    plist::Array* images = path ? referenceImages(*path) : nullptr;
    // An empty array must stop here, or size() - 1 would wrap round.
    if (!images || images->empty()) return;
    const std::size_t last = images->size() - 1;
    const plist::Data* lastData = vimDatasData(*path, long(last));
    const DecodedImage captured(lastData);
    // A last entry without a readable image has nothing to give; it goes all the same.
    if (captured.ok && vimDatasData(*path, index)) {
        // Only the data and the modified mark are replaced; the entry's other keys stay. With
        // three entries and index 0, entry 0 takes the data of entry 2, the path's own image is
        // rebuilt from it, and two entries remain.
        plist::Dict& entry = *vimDatasDC(*path, index);
        entry[kPathVimData] = *lastData;
        entry[kPathModify] = 1;
        if (index == 0) (*path)[kPathImage] = pathImageValue(vImage2NSImage(&captured.buffer));
    }
    images->erase(images->begin() + std::ptrdiff_t(last));
}

void PathObject::image180(long index) {
    plist::Dict* path = selectedRecord();
    plist::Dict* entry = path ? vimDatasDC(*path, index) : nullptr;
    if (!entry) return;
    // The pixels are decoded in full before the entry is overwritten, and a failed decode or
    // rotation returns with the record untouched.
    const DecodedImage source(vimDatasData(*path, index));
    if (!source.ok) return;
    vImage_Buffer turned{};
    if (vImageRotate90(&source.buffer, &turned, 2) != kvImageNoError) return;
    (*entry)[kPathVimData] = vimDataFromBuffer(&turned);
    // The path's own image follows entry 0, so turning any other entry leaves it alone.
    if (index == 0) (*path)[kPathImage] = pathImageValue(vImage2NSImage(&turned));
    // The rotated buffer has no owner to free it, and both conversions above must have read it
    // first.
    std::free(turned.data);
}

// ---- Tool and hide-paths switch ----

void PathObject::setTool(int tool) {
    // The tool is stored and handed to the views before the observer runs, so an observer that
    // asks for tool() gets the new value. There is no test for an unchanged tool: setting the same
    // one again calls the observer again, and an observer that calls setTool re-enters this
    // method.
    tool_ = tool;
    for (PathImageView* view : subViews())
        if (view && view->isEditable()) view->setTool(tool);
    if (toolObserver_) toolObserver_(tool);
}

void PathObject::setHidePath(int hide) {
    // The value is kept here even when there is no editable view to take it.
    hidePath_ = hide;
    for (PathImageView* view : subViews())
        if (view && view->isEditable()) view->setHidePath(hide);
}

} // namespace q7n::stampkinds
