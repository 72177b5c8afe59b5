// The through-hole setting panel: a modal window over one through-hole object that edits its
// parameter dictionary (the lead-detection settings, the minimum blowhole size and the list of
// detection items with their thresholds), previews the lead map and the dark item's lower-level
// map on the board view while the mouse is over a settings box, and runs the object's check.
//
// The object is changed in place while the panel is open (the attachment the tests store, their
// results and NG hole list); Cancel copies back the whole record kept at opening, the hole list
// included. OK stores the dictionary as the object's type-23 attachment and hands the object's
// filter parameters, the stamp's pictures and the attachment to every object and pack member of
// its stamp. One shared panel serves the program's run. Main thread only.
#pragma once

#include "checks/stampkinds/panels/stamp_kind_panel.h"
#include "ui/panels/panel_pieces.h"

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "model/objects/obj_copy.h"
#include "model/objects/obj_record.h"
#include "platform/system/property_list.h"
#include "ui/panels/my_ditl.h"

class QEventLoop;
class QGroupBox;
class QTableWidget;

namespace q7n::stampkinds {

// The panel's commands by the tag of their control.
enum ThroughHoleTag : SInt32 {
    kTHTagOK = 1,
    kTHTagCancel = 2,
    kTHTagAnalysisTest = 3,
    kTHTagTest = 4,
    kTHTagRemoveItems = 6,
    kTHTagAddDark = 7,
    kTHTagAddBright = 8,
    kTHTagAddRed = 9,
    kTHTagCopyDarkLevel = 10,
};

// The board view's object tests the panel runs: with the analysis display, and plain.
inline constexpr short kTHAnalysisTestCode = 1002;
inline constexpr short kTHPlainTestCode = 1;

// An item number as its name: "Dark hole", "Bright hole", "Red hole"; empty for any other.
struct Throughhole_ItemNameTransformer {
    static std::string transformedValue(int item);
};

class ThroughHole final : public StampKindPanel, public ui::SharedPanel<ThroughHole> {
public:
    // The one panel is defaultObject(), made on first use ("failed to load ThroughHole.xib" is
    // logged and the panel has no window when it cannot be built).
    ThroughHole();
    ~ThroughHole() override;

    // Runs the panel modally on the object: 1 OK, 0 Cancel (0 without a window).
    int openEditor(OBJ** obj, int option);
    // Dispatch on a control's tag.
    void myActionWithTag(SInt32 tag);
    // Switches the board view to the lighting image; one live step when it switched, a refresh
    // of the live view when needUpdate.
    void switchWorld(int kind, bool needUpdate);
    // The lead map of the current settings over the object's place on the board view.
    void previewLeadDetection();
    // The first selected dark item's lower-level map over the object's place.
    void pvudodiZarkDetectionLevel();
    // The tracking of the two settings boxes: leaving one switches the board view back to the
    // object's lighting image, which removes a preview; entering does nothing.
    void mouseEntered(QWidget* box);
    void mouseExited(QWidget* box);

    QTableWidget* itemTableView() const { return itemTable_; }
    QGroupBox* leadDetectionBox() const { return leadBox_; }
    QGroupBox* detailSettingsBox() const { return detailBox_; }
    // The dictionary being edited; none when the object's parameters could not be read.
    const std::optional<plist::Dict>& content() const { return content_; }
    // Its items (empty without a content).
    const plist::Array& items() const;
    // The selected rows of the item table, in order.
    std::vector<int> selectedItems() const;

private:
    void build();
    void buildLeadBox(QWidget* parent);
    void buildDetailBox(QWidget* parent);
    void showContent();
    void showItems();
    void showDetail();
    void leadEdited(const char* key, const plist::Value& value);
    void itemEdited(const char* key, const plist::Value& value);
    void observe(const std::string& keyPath);
    void runTest(short code);
    bool commitEditing();
    void addItem(int item);
    void removeSelectedItems();
    void copyDarkLevel();
    void takeResult();
    void showResult();
    void storeOK();
    plist::Array* itemsOf();

    QGroupBox* leadBox_ = nullptr;
    QGroupBox* detailBox_ = nullptr;
    QTableWidget* itemTable_ = nullptr;
    std::optional<plist::Dict> content_;
    // The colour of the last result (red NG, blue OK), shown beside its size; not stored.
    std::optional<bool> resultNG_;
};

} // namespace q7n::stampkinds

// Opens the panel on the object: 1 when it ended with OK, 2 otherwise (also when no panel could be
// made). option is not used.
int ThroughHole_OpenEditor(OBJ** obj, int option);
