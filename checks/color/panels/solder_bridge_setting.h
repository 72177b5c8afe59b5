// The solder-bridge editor: a modal window over one solder-bridge object that edits its lighting
// kinds, growth, candidate channel and level, and its list of picked colours, previews the colour
// reduction on the board view and runs the object's test.
//
// The object is changed in place while the editor is open (settings, lighting kinds, test
// results); OK stores the colour list as the object's type-22 attachment and hands the object's
// parameters, pictures and list to every object and pack member that shares its stamp; Cancel
// copies the record kept at opening back over the object. While the window is visible the check
// judges with the list being edited. One editor exists at a time, made per opening and released
// when it closes. Main thread only.
#pragma once

#include "ui/panels/panel_pieces.h"

#include <QDialog>

#include <optional>

#include "checks/color/solder_bridge.h"
#include "model/objects/obj_copy.h"
#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"
#include "ui/panels/my_ditl.h"

class QEventLoop;
class QTableWidget;

namespace q7n::color {

// The editor's controls.
enum SolderBridgeTag : SInt32 {
    kSolderBridgeOK = 1,
    kSolderBridgeCancel = 2,
    kSolderBridgeTest = 3,
    kSolderBridgeLessSensitive = 4, // the level spin box
    kSolderBridgePreview = 6,
    kSolderBridgeRgbLevel = 7,     // the candidate channel pop-up
    kSolderBridgeExpand = 8,       // the growth spin boxes ("expandPixelH", "expandPixelV")
    kSolderBridgeDetectLight = 11, // choose the detection lighting
    kSolderBridgeReduceLight = 12, // choose the colour-reduction lighting
    kSolderBridgeAddColour = 20,
    kSolderBridgeRemoveColours = 21,
    kSolderBridgeColourTable = 30,
};

inline constexpr int kSolderBridgeColourLimit = 100;
inline constexpr UInt32 kSolderBridgePreviewColour = 0xFF0000FFu;

class SolderBridgeSetting final : public ui::MyDITL, public ui::SharedPanel<SolderBridgeSetting> {
public:
    // The one editor is defaultObject(), made on first use ("failed to load SolderBridge.xib" is
    // logged and the editor has no window when it cannot be built).
    SolderBridgeSetting();
    ~SolderBridgeSetting() override;

    // Runs the editor modally on the object: 1 OK, 0 Cancel (0 without a window).
    int openEditor(OBJ** obj, int option);
    // Type 0: the settings dictionary. Another type: the stored list of that type when its version
    // word is 0 (else the alert "this version is not readable." and nothing); a new empty array for
    // type 22 without one; nothing otherwise.
    std::optional<plist::Value> objectToParam(OBJ** obj, long type);
    bool isWindowVisible() const;
    // The colour list being edited.
    ColourList spuitParams() const;
    OBJ** current_obj() const { return myoh_; }
    // Dispatch on a control's tag.
    void myAction(SInt32 tag);
    // EndOfLightingSelectionNotification's user information: {"kindOfWorld", "contextInfo"}.
    void handleNotification(const plist::Value& info);
    void previewSpuitColor();

    QDialog* window() const { return window_; }
    const plist::Dict& settings() const { return settings_; }
    // The list's content: none when a stored list could not be read and no colour was added.
    const std::optional<plist::Array>& colours() const { return colours_; }
    QTableWidget* colourTable() const { return table_; }

private:
    void build();
    void showSettings();
    void showColours();
    void settingEdited(const char* key, int value, SInt32 tag);
    void copySettingsToObject();
    void runObjectTest();
    void openLighting(int context);
    void addColour();
    // Picks a colour with the pipette; without a target it joins the list. True when one was taken.
    bool spuitActionWith(OBJ** target);
    void removeSelectedColours();
    ColourList listFor(bool selectedOnly) const;
    void storeOK();
    void endModal(int code);

    QDialog* window_ = nullptr;
    QTableWidget* table_ = nullptr;
    QEventLoop* loop_ = nullptr;
    OBJ** myoh_ = nullptr;
    std::optional<ObjectBackup> kept_;
    plist::Dict settings_;
    std::optional<plist::Array> colours_;
    bool listMade_ = false;
    bool isSpuitNow_ = false;
    bool showing_ = false;
};

} // namespace q7n::color

// Opens the editor on the object: 1 when it ended with OK, 2 otherwise (also when it cannot be
// made). option is not used.
int openSolderBridgeSetting(OBJ** obj, int option);
