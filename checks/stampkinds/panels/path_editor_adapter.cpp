// The path editor behind the abstract one. Invariants: object_ is set exactly while owner_ lives
// (the view's destruction drops it before anything can reach the view through it); the three
// observers of the centre are this object's and go with it; ownPosts_ counts the posts of this
// editor's commands that are running, so a post of another editor never reaches the listener.
#include "checks/stampkinds/panels/path_editor_adapter.h"

#include <QEvent>
#include <QObject>
#include <QPoint>

#include <cmath>
#include <functional>
#include <utility>

#include "checks/stampkinds/panels/path_commands_qt.h"
#include "checks/stampkinds/panels/path_image_view.h"
#include "checks/stampkinds/panels/path_object.h"
#include "checks/stampkinds/path_record.h"
#include "checks/stampkinds/path_view_geometry.h"

namespace q7n::stampkinds {

namespace {

// Counts a post of this editor's own for its life.
class OwnPost {
public:
    explicit OwnPost(int& depth) : depth_(depth) { ++depth_; }
    ~OwnPost() { --depth_; }
    OwnPost(const OwnPost&) = delete;
    OwnPost& operator=(const OwnPost&) = delete;

private:
    int& depth_;
};

} // namespace

// Remembers whether the last press on the editable view was a double click, so that the selection
// change it causes says so. The view announces no change when the second click lands on the path
// the first one selected; the double click is announced all the same once its button is up.
class PathEditorAdapter::ClickCounter final : public QObject {
public:
    ClickCounter(QObject* parent, std::function<void()> doubleClicked)
        : QObject(parent), doubleClicked_(std::move(doubleClicked)) {}
    int clickCount = 1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            clickCount = 1;
            break;
        case QEvent::MouseButtonDblClick:
            clickCount = 2;
            pending_ = true;
            break;
        case QEvent::MouseButtonRelease:
            if (pending_) {
                pending_ = false;
                doubleClicked_();
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> doubleClicked_;
    bool pending_ = false;
};

PathEditorAdapter::PathEditorAdapter(QWidget* parent) : owner_(new PathOwnerView(parent)) {
    owner_->setFrameStyle(kPathViewGreyBezelStyle);
    object_ = std::make_unique<PathObject>(owner_.data(), &list_);
    object_->awakeFromNib();
    object_->commands().setNotifications(ownNotifications());
    clicks_ = new ClickCounter(owner_.data(), [this] {
        if (object_ && !list_.selectionIndexes().empty()) object_->commands().notifyPathSelectionChange();
    });
    if (PathImageView* editable = object_->editableView()) editable->installEventFilter(clicks_);
    // The host's widget tree may delete the view before the editor goes.
    ownerGone_ = QObject::connect(owner_.data(), &QObject::destroyed, [this] { object_.reset(); });
    observe(kPathSelectionChangeNotification);
    observe(kPathModifyChangeNotification);
    observe(kMouseMovedNotification);
}

PathEditorAdapter::~PathEditorAdapter() {
    for (cocoa::NotificationCenter::Token token : tokens_)
        cocoa::NotificationCenter::defaultCenter().removeObserver(token);
    QObject::disconnect(ownerGone_);
    object_.reset();
    delete owner_.data();
}

PathNotifications PathEditorAdapter::ownNotifications() {
    PathNotifications n = postedPathNotifications();
    n.pathSelectionChange = [this, post = std::move(n.pathSelectionChange)] {
        OwnPost own(ownPosts_);
        post();
    };
    n.pathModifyChange = [this, post = std::move(n.pathModifyChange)](int first) {
        OwnPost own(ownPosts_);
        post(first);
    };
    n.mouseMoved = [this, post = std::move(n.mouseMoved)](NSPoint loc, int hide, NSRect magnification) {
        OwnPost own(ownPosts_);
        post(loc, hide, magnification);
    };
    return n;
}

void PathEditorAdapter::observe(const char* name) {
    tokens_.push_back(cocoa::NotificationCenter::defaultCenter().addObserver(
        name, [this, name](const plist::Value& userInfo) { heard(name, userInfo); }));
}

void PathEditorAdapter::heard(const char* name, const plist::Value& userInfo) {
    if (ownPosts_ == 0 || !listener_) return;
    plist::Dict info;
    if (const plist::Dict* d = userInfo.dict()) info = *d;
    if (std::string_view(name) == kPathSelectionChangeNotification && clicks_)
        info[ui::kPathEditorClickCountKey] = clicks_->clickCount;
    // The views post the pointer in their window's base coordinates (y upward); the host is told
    // where it is on the screen.
    if (std::string_view(name) == kMouseMovedNotification && owner_) {
        if (std::optional<NSPoint> loc = pathPointValue(info, kMouseLocKey)) {
            QWidget* window = owner_->window();
            const QPoint global = window->mapToGlobal(
                QPoint(int(std::lround(loc->x)), window->height() - int(std::lround(loc->y))));
            info[kMouseLocKey] = pointValue(NSMakePoint(float(global.x()), float(global.y())));
        }
    }
    // A copy: the listener may replace itself or post again.
    Listener listener = listener_;
    listener(name, info);
}

QWidget* PathEditorAdapter::view() {
    return owner_.data();
}

// ---- The paths ----

std::size_t PathEditorAdapter::count() const {
    return object_ ? object_->count() : 0;
}

plist::Array PathEditorAdapter::getPaths() const {
    plist::Array out;
    if (object_)
        for (const PathRef& path : object_->getPaths()) out.emplace_back(path->record);
    return out;
}

bool PathEditorAdapter::setPaths(const plist::Array& paths) {
    if (!object_) return false;
    std::vector<plist::Dict> records;
    for (const plist::Value& value : paths)
        if (const plist::Dict* record = value.dict()) records.push_back(*record);
    return object_->setPaths(records);
}

void PathEditorAdapter::removeAllPaths() {
    if (object_) object_->removeAllPaths();
}

plist::Dict* PathEditorAdapter::pathAt(std::size_t index) {
    if (!object_ || index >= list_.count()) return nullptr;
    return &list_.arrangedObjects()[index]->record;
}

void PathEditorAdapter::pathsEdited() {
    if (!object_) return;
    owner_->update();
    for (PathImageView* view : object_->subViews())
        if (view) view->update();
}

std::vector<std::size_t> PathEditorAdapter::selectionIndexes() const {
    return object_ ? object_->selectionIndexes() : std::vector<std::size_t>{};
}

void PathEditorAdapter::setSelectionIndexes(std::vector<std::size_t> indexes) {
    if (object_) list_.setSelectionIndexes(std::move(indexes));
}

// ---- The images ----

void PathEditorAdapter::setImage(const vImage_Buffer* image, int index) {
    if (object_) object_->setImage(image, index);
}

bool PathEditorAdapter::hasImage(int index) const {
    return object_ && object_->imageAtIndex(index) != nullptr;
}

QRect PathEditorAdapter::shownImageRect() const {
    const NSImagePtr image = object_ ? object_->imageAtIndex(kPathOwnerViewIndex) : nullptr;
    if (!image) return QRect();
    const int height = owner_->height();
    const PathViewFrames f = getViewRect(NSMakeRect(0, 0, float(owner_->width()), float(height)),
                                         image->size(), owner_->frameStyle());
    if (NSIsEmptyRect(f.drawRect)) return QRect();
    // The frames run upward from the view's bottom; the toolkit's rectangles downward from its top.
    return QRectF(f.drawRect.origin.x, height - NSMaxY(f.drawRect), f.drawRect.size.width,
                  f.drawRect.size.height)
        .toRect();
}

// ---- Reference images of the selected path ----

void PathEditorAdapter::addImage() {
    if (object_) object_->addImage();
}

void PathEditorAdapter::delImage(long index) {
    if (object_) object_->delImage(index);
}

void PathEditorAdapter::replaceImage(long index) {
    if (object_) object_->replaceImage(index);
}

void PathEditorAdapter::image180(long index) {
    if (object_) object_->image180(index);
}

void PathEditorAdapter::setListener(Listener listener) {
    listener_ = std::move(listener);
}

} // namespace q7n::stampkinds
