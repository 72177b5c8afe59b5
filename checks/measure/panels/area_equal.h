// The area-range table: which area objects count as "the same size" as the one being edited.
//
// Every area object of the program (sides A and B, the stamps, and the area children of packs)
// gets a size value, its measured pixels (taught pixels minus those cut by reject rectangles)
// raised to an exponent the operator chooses and truncated. Objects of equal size value form a
// group; the groups are shown in a table, the opening object's group selected and its members in
// the shown camera field lit on the board view for a moment. OK copies the opening object's
// rendering parameters (and, when the editor asks for the full copy, its limits) to every member
// of its group.
//
// One panel at a time: a second opening while one runs answers 0 at once. Every opening makes a
// new controller with its own window. The table lives only while the panel is open. An opening
// object whose taught pixel count is 0 lends its mask's pixel count for the panel's duration and
// gets its 0 back afterwards, however the panel ends. Main thread only.
#pragma once

#include <QTableWidget>

#include <optional>
#include <string>
#include <vector>

#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"

class QDialog;
class QDoubleSpinBox;
class QEventLoop;

namespace q7n::measure {

// The panel's controls by tag.
enum AreaEqualTag : SInt32 {
    kAreaEqualOK = 1,
    kAreaEqualCancel = 2,
    kAreaEqualApply = 3, // builds the table again with the exponent shown
    kAreaEqualExponent = 4,
};

inline constexpr char kAreaEqualZeroAreaError[] = "Because a setup area is Zero, a lump can't be changed.";
inline constexpr char kAreaEqualLoadFailed[] = "failed to load AreaEqual nib";
// The range text of a group: the pixel counts of its first and last member.
inline constexpr char kAreaEqualRangeFormat[] = "%d - %d";

// One area object of the table.
struct AreaTable {
    SInt32 dots = 0; // measured pixels: taught (or mask) pixels minus cut pixels
    SInt32 size = 0; // dots ^ exponent, truncated
    OBJ** obj = nullptr;
};

// One row of the table: a group of equal size value.
struct AreaEqualRow {
    std::string reage; // kAreaEqualRangeFormat with the first and last member's pixel count
    SInt32 num = 0;    // members
    SInt32 index = 0;  // the group's size value
};

// The size value of a pixel count: pixels ^ exponent, truncated toward zero, held to the 32-bit
// range. None where the power is not a number (a negative count under a fractional exponent).
std::optional<SInt32> areaSizeValue(SInt32 pixels, float exponent);
// Sorts the entries by size value, then by pixel count, both ascending, and answers one row per
// run of equal size values, in that order.
std::vector<AreaEqualRow> areaEqualRows(std::vector<AreaTable>& entries);
// Every area object with pixels of sides A, B and the stamps, and the area children of their
// packs, with their size values under the exponent; the current side is not changed.
std::vector<AreaTable> gatherAreaTable(float exponent);

// The table view: it only shows the rows; neither the mouse nor the keyboard selects anything
// in it (the panel selects the opening object's row itself).
class AreaEqualTableView : public QTableWidget {
public:
    explicit AreaEqualTableView(QWidget* parent);
    // Shows the rows; selected is the row to select, or -1.
    void showRows(const std::vector<AreaEqualRow>& rows, int selected);
    // The selected row, -1 when none.
    int selectedRow() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class AreaEqual {
public:
    // Builds the window (kAreaEqualLoadFailed in the log, and no window, without an application)
    // and becomes the shared controller.
    AreaEqual();
    ~AreaEqual();
    AreaEqual(const AreaEqual&) = delete;
    AreaEqual& operator=(const AreaEqual&) = delete;

    // The controller made last, while it lives.
    static AreaEqual* getSharedController();

    // Runs the panel on the object: 1 after OK (the group has received the parameters), else 0.
    int open_AreaEqual_Win(OBJ** obj);
    // A button by tag: OK and Cancel end the run, Apply builds the table again.
    void myAction(SInt32 tag);
    // Builds the table for the opening object; nothing when its measured pixels are 0 or fewer.
    void SetTable(OBJ** obj);
    // Copies the opening object's parameters to its group under the exponent shown.
    void SetSame(OBJ** obj);
    // Hides the window and lets the next panel open.
    bool windowShouldClose();

    // The exponent shown, as the table reads it.
    float exponent() const;

    QDialog* window() const { return mWindow; }
    AreaEqualTableView* tableView() const { return mView; }
    QDoubleSpinBox* upDown() const { return mUpDown; }
    const std::vector<AreaEqualRow>& rows() const { return mController; }
    const std::vector<AreaTable>& table() const { return gTable; }

    // 1: the group also receives the opening object's limits (the area editor's full copy).
    SInt32 fullSame = 0;

private:
    void build();
    void showGroupOnBoard(SInt32 own);

    QDialog* mWindow = nullptr;
    AreaEqualTableView* mView = nullptr;
    QDoubleSpinBox* mUpDown = nullptr;
    QEventLoop* loop_ = nullptr;
    std::vector<AreaEqualRow> mController;
    std::vector<AreaTable> gTable;
    OBJ** gParam = nullptr;
};

} // namespace q7n::measure

// Runs the area-range table for an area object: 1 when the operator confirmed with OK, else 0
// (no object, no area record, no pixels to compare, or a panel already open). The object's 32-bit
// word at +88, set by the area editor, asks for the full copy.
int Open_AreaEqual_Win(OBJ** obj);
