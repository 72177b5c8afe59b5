// The lighting-image selection sheet: the object's area as it looks under each lighting kind of the
// machine, side by side with the kind's name, the current kind selected. An editor opens it on its
// own window; on OK the sheet posts EndOfLightingSelectionNotification through the notification
// centre (platform/cocoa/notification_center.h) with the user information
// {"kindOfWorld": the chosen kind, "contextInfo": the caller's context}, and the caller takes it
// from there (callers tell their uses apart by the context). Cancel posts nothing; neither does a
// run without a parent window. Main thread only.
#pragma once

#include <QDialog>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cocoa/bitmap_image.h"
#include "platform/system/property_list.h"
#include "platform/toolbox/quickdraw_types.h"
#include "ui/panels/my_ditl.h"

class QTableWidget;

// The notification the sheet posts when a kind is chosen.
extern const char* const EndOfLightingSelectionNotification;

namespace q7n::color {

// Lighting kinds the sheet offers, in the order of its list, and the custom lighting sets.
inline constexpr int kLightingNone = 0;
inline constexpr int kLightingMain = 1;
inline constexpr int kLightingLastTableKind = 5;
inline constexpr int kLightingFirstCustom = 101;
inline constexpr int kLightingLastCustom = 108;

// The sheet's buttons.
enum LightingSelectionTag : SInt32 { kLightingSelectionOK = 1, kLightingSelectionCancel = 2 };

// The localised name of a kind of the table (0 to 5): "None", "Light_Main", "Light_Main+DOAL.",
// "Light_DOAL.", "Light_Side", "Light_Side+DOAL.".
std::string lightingKindName(int kind);
// The name of a custom lighting set as the configuration keeps it (kinds 101 to 108; a kind above
// 108 names set 101).
std::string customLightingName(int kind);

// The display name of a lighting kind for the interface files; not reversible.
class LightingStringTransformer {
public:
    static bool allowsReverseTransformation() { return false; }
    // Above 100: the custom set's name; 0 to 5: the kind's name; any other kind: the localised
    // "Chase setting only".
    std::string transformedValue(int kind) const;
};

// One offered kind: its name, its number and the object's area under its lighting (null when the
// kind's image world does not exist).
struct LightingImageEntry {
    std::string name;
    int kindOfWorld = 0;
    NSImagePtr image;
};

// The list the sheet shows and the entry selected (-1: none).
struct LightingImageController {
    std::vector<LightingImageEntry> content;
    int selectionIndex = -1;

    const LightingImageEntry* selection() const;
    void clear() {
        content.clear();
        selectionIndex = -1;
    }
};

class LightingSelection final : public ui::MyDITL {
public:
    // The shared sheet, made when there is none; null without a running application.
    static LightingSelection* defaultObject();
    // Releases the shared sheet (the next defaultObject makes a new one).
    static void release();

    LightingSelection();
    ~LightingSelection() override;

    // Fills the list for the object rectangle (board-image coordinates; isZoom takes the zoomed
    // image worlds), preselects kind and shows the list as a sheet on window; without a window it
    // runs modally and posts nothing. The kind preselected.
    int openEditor(int kind, Rect rect, bool isZoomRect, QWidget* window, bool useWantNone = false,
                   float angle = 0, std::optional<plist::Value> contextInfo = std::nullopt);
    // Rebuilds the list: one entry per offered kind, its picture cut from the kind's image world
    // (turned by -angle about the rectangle when the angle is no multiple of 90).
    void makeLightingImageOf(Rect rect, bool isZoomRect, float angle);
    // Tag 1 ends the sheet with 1 (OK), tag 2 with 0 (Cancel); other tags do nothing.
    void myAction(SInt32 tag);
    // The end of the sheet: posts on OK (code 1) while shown as a sheet, then hides the window and
    // empties the list.
    void sheetDidEnd(int returnCode, const std::optional<plist::Value>& contextInfo);
    void endOfEditorWithCode(int code, const std::optional<plist::Value>& contextInfo);
    // The close box: a modal run ends with 0, a sheet as Cancel; the window may close.
    bool windowShouldClose();

    QDialog* window() const { return window_; }
    void setWindow(QDialog* window) { window_ = window; }
    const LightingImageController& imageController() const { return imageController_; }
    void setImageController(LightingImageController controller);
    QTableWidget* tableView() const { return tableView_; }
    void setTableView(QTableWidget* table) { tableView_ = table; }
    // Selects an entry of the list as the operator's click does.
    void selectEntry(int index);
    // Whether the sheet is up (as a sheet or modally).
    bool isOpen() const { return isSheet_ || modal_; }

private:
    void showList();
    void endWith(int code);

    QDialog* window_ = nullptr;
    QTableWidget* tableView_ = nullptr;
    LightingImageController imageController_;
    int kindOfWorld_ = kLightingMain;
    bool useWantNone_ = false;
    bool isSheet_ = false;
    bool modal_ = false;
    std::optional<plist::Value> contextInfo_;
};

} // namespace q7n::color
