// The path commands' toolkit backing. The clipboard keeps the formats in the order the copy put
// them, and that order is the pasteboard's: a paste takes paths only when their format comes
// before any file names.
#include "checks/stampkinds/panels/path_commands_qt.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>

#include "platform/cocoa/notification_center.h"
#include "ui/panels/open_save_panels.h"

namespace q7n::stampkinds {

// Connects the path editor's commands to Qt's clipboard and file dialogs and to the notification
// centre. Two functions translate between clipboard formats and pasteboard types, and the
// pasteboard class goes through them for both reading and writing, so callers deal in pasteboard
// types alone. Names without a translation pass unchanged in both directions. The remaining
// functions fill the host's panel callbacks and build the set of notification callbacks; their
// lambdas hold no reference to local state and can be kept by the caller.
std::string pasteboardTypeOfMime(std::string_view mime) {
    if (mime == kMyPathMimeType) return kMyPathType;
    if (mime == kFilenamesMimeType) return kFilenamesPboardType;
    return std::string(mime);
}

std::string mimeOfPasteboardType(std::string_view type) {
    if (type == kMyPathType) return kMyPathMimeType;
    if (type == kFilenamesPboardType) return kFilenamesMimeType;
    return std::string(type);
}

namespace {

// Qt's clipboard needs the application object. Callers must expect null and treat it as an empty
// clipboard.
QClipboard* clipboard() {
    return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
}

// The length is passed along because a string_view need not end in a zero byte.
QString qtText(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

std::vector<std::string> QtPathPasteboard::types() const {
    std::vector<std::string> out;
    QClipboard* board = clipboard();
    // The clipboard owns this object, so it is used within the call and not kept.
    const QMimeData* data = board ? board->mimeData() : nullptr;
    if (!data) return out;
    for (const QString& format : data->formats()) {
        std::string type = pasteboardTypeOfMime(format.toStdString());
        // Keeps the first place of each type. A clipboard offering text/uri-list and then
        // application/x-MyPathType yields the file-names type first, and the order tells a paste
        // which to take.
        if (std::find(out.begin(), out.end(), type) == out.end()) out.push_back(std::move(type));
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> QtPathPasteboard::dataForType(std::string_view type) const {
    QClipboard* board = clipboard();
    const QMimeData* data = board ? board->mimeData() : nullptr;
    const QString mime = qtText(mimeOfPasteboardType(type));
    // nullopt means that the format is absent; a format present without bytes gives an empty
    // vector.
    if (!data || !data->hasFormat(mime)) return std::nullopt;
    const QByteArray bytes = data->data(mime);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void QtPathPasteboard::declareAndSetData(std::string_view type, std::vector<std::uint8_t> bytes) {
    QClipboard* board = clipboard();
    if (!board) return;
    // The clipboard takes the data over: a new copy replaces every format of the last one.
    auto* data = new QMimeData();
    // QByteArray copies the bytes here, so the vector may go at the end of the call. The explicit
    // size keeps zero bytes inside the data.
    data->setData(qtText(mimeOfPasteboardType(type)),
                  QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    board->setMimeData(data);
}

QtPathPasteboard& generalPathPasteboard() {
    // Created on the first call and shared from then on; it has no fields, as the content lives in
    // the clipboard.
    static QtPathPasteboard pasteboard;
    return pasteboard;
}

void setPathDocumentPanels(PathEditorHost& host) {
    host.runOpenPanel = [](std::string_view extension) -> std::optional<std::filesystem::path> {
        ui::LoadFileDialog panel;
        panel.extension = std::string(extension);
        // A dialog that ends without a choice gives nullopt, here and in the save panel.
        if (!panel.OpenPanel()) return std::nullopt;
        return panel.selectedURL;
    };
    host.runSavePanel = [](std::string_view proposedName) -> std::optional<std::filesystem::path> {
        ui::SaveFileDialog panel;
        panel.extension = kPathDocumentExtension;
        panel.initialName = std::string(proposedName);
        if (!panel.OpenPanel()) return std::nullopt;
        return panel.selectedURL;
    };
}

PathNotifications postedPathNotifications() {
    // Captures nothing and is copied into each callback, so the callbacks stay valid after this
    // function returns. Without info the post carries an empty dictionary.
    auto post = [](const char* name, plist::Dict info = {}) {
        cocoa::NotificationCenter::defaultCenter().post(name, plist::Value(std::move(info)));
    };
    PathNotifications n;
    n.pathChangedRect = [post] { post(kPathChangedRectNotification); };
    n.pathChangeTool = [post](int tool) { post(kPathChangeToolNotification, {{kPathChangeToolKey, tool}}); };
    n.pathSelectionChange = [post] { post(kPathSelectionChangeNotification); };
    n.pathModifyChange = [post](int first) {
        post(kPathModifyChangeNotification, {{kFirstImageKey, first}});
    };
    n.mouseMoved = [post](NSPoint mouseLoc, int hidePath, NSRect magnificationRect) {
        post(kMouseMovedNotification, {{kMouseLocKey, pointValue(mouseLoc)},
                                       {kHidePathKey, hidePath},
                                       {kMagnificationRectKey, rectValue(magnificationRect)}});
    };
    return n;
}

} // namespace q7n::stampkinds
