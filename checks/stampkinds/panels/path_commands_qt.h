// The toolkit's backing of the path editor's commands: the general pasteboard on the application's
// clipboard, the open and save panels of path documents, and the editor's notifications posted
// through the program's notification centre.
//
// On the clipboard a path list is a MIME type of its own; file names are the URI list, so that a
// paste of paths gives way to files copied after them, as the commands expect. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "checks/stampkinds/path_commands.h"

namespace q7n::stampkinds {

// The clipboard format of "MyPathType", and the one of file names.
inline constexpr const char* kMyPathMimeType = "application/x-MyPathType";
inline constexpr const char* kFilenamesMimeType = "text/uri-list";

// The pasteboard type a clipboard format stands for ("MyPathType", the file-names type, or the
// format itself), and the format of a pasteboard type.
std::string pasteboardTypeOfMime(std::string_view mime);
std::string mimeOfPasteboardType(std::string_view type);

// The general pasteboard on the application's clipboard. Without an application object it offers
// nothing and keeps nothing.
class QtPathPasteboard final : public PathPasteboard {
public:
    std::vector<std::string> types() const override;
    std::optional<std::vector<std::uint8_t>> dataForType(std::string_view type) const override;
    void declareAndSetData(std::string_view type, std::vector<std::uint8_t> bytes) override;
};

// The one clipboard-backed pasteboard of the program.
QtPathPasteboard& generalPathPasteboard();

// The host's open panel (path documents only) and save panel (proposed name given) on the
// toolkit's own file dialogs; the other members of the host are left as they are.
void setPathDocumentPanels(PathEditorHost& host);

// The five notifications posted through the default notification centre under their names, with
// their user information: PathChangeToolKey, firstImage, and mouseLoc, hidePath,
// magnificationRect.
PathNotifications postedPathNotifications();

} // namespace q7n::stampkinds
