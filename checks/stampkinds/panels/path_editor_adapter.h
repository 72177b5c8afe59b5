// The special stamp kinds' path editor offered to windows of lower layers as a ui::PathEditor: an
// owner image view in the grey bezel with its pair of path views, the path list and the path object
// controller over them.
//
// Ownership: the editor owns the list and the controller, and the owner view too: the view goes
// when the editor goes, wherever the host has put it. Should the host's widget tree delete the
// view first, the editor drops its controller at once and from then on answers as an editor
// without a list (no paths, no images; setPaths false).
//
// Notifications: the controller's commands still post the editor's notifications through the
// default notification centre for every observer; the host's listener hears, of the three it is
// given, only those this editor's own commands post, never another path editor's. The mouse
// location it gets is in the toolkit's global coordinates, and a selection change made by a double
// click says so.
//
// Main thread only.
#pragma once

#include <QMetaObject>
#include <QPointer>

#include <memory>

#include "checks/stampkinds/path_commands.h"
#include "platform/cocoa/notification_center.h"
#include "ui/panels/path_editor.h"

namespace q7n::stampkinds {

class PathObject;
class PathOwnerView;

class PathEditorAdapter final : public ui::PathEditor {
public:
    // The owner view is made in parent (none: a window of its own until the host places it).
    explicit PathEditorAdapter(QWidget* parent);
    ~PathEditorAdapter() override;
    PathEditorAdapter(const PathEditorAdapter&) = delete;
    PathEditorAdapter& operator=(const PathEditorAdapter&) = delete;

    QWidget* view() override;

    std::size_t count() const override;
    plist::Array getPaths() const override;
    bool setPaths(const plist::Array& paths) override;
    void removeAllPaths() override;
    plist::Dict* pathAt(std::size_t index) override;
    void pathsEdited() override;
    std::vector<std::size_t> selectionIndexes() const override;
    void setSelectionIndexes(std::vector<std::size_t> indexes) override;

    void setImage(const vImage_Buffer* image, int index) override;
    bool hasImage(int index) const override;
    QRect shownImageRect() const override;

    void addImage() override;
    void delImage(long index) override;
    void replaceImage(long index) override;
    void image180(long index) override;

    void setListener(Listener listener) override;

    // The controller underneath (null once the view has gone), for the stamp kinds' own windows
    // and tests.
    PathObject* pathObject() const { return object_.get(); }

private:
    void observe(const char* name);
    void heard(const char* name, const plist::Value& userInfo);
    // The notifications of the commands, marked as this editor's own while they are posted.
    PathNotifications ownNotifications();

    class ClickCounter;
    QPointer<PathOwnerView> owner_;
    QPointer<ClickCounter> clicks_;
    QMetaObject::Connection ownerGone_;
    PathList list_;
    std::unique_ptr<PathObject> object_;
    Listener listener_;
    std::vector<cocoa::NotificationCenter::Token> tokens_;
    // Above zero while this editor's own commands post.
    int ownPosts_ = 0;
};

} // namespace q7n::stampkinds
