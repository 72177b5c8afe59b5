// The terminal-limit table of the LED check window, without the window: its rows (the sixteen
// limits with the results of the last evaluation beside them, and while asked for, one row per NG
// kind with its count on the side), the buttons that reset and take the limits, the hiding and
// showing of the side's NG LED packages by NG kind, and the texts the table shows.
//
// The window owns one table and mirrors its rows; everything that decides what a row holds is
// here, so that it can be checked without a window. Rows 0 to 15 are the limits in their stored
// order; NG rows follow from row 16 and are told apart by their range 0 to 1.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "checks/led/led_settings.h"
#include "platform/base/mac_types.h"
#include "platform/ui/keyboard_mouse.h"

// The debug drawing level of the LED check: 0 off, 1 the parts, 2 the parts and their details.
extern unsigned char gShow_bubble_Debug_parts;

// Index 0 to 15 of a record; other indices change nothing and read as 0.
void setLedTerminalValue(float value, LedTerminal* terminal, int index);
float getLedTerminalValue(const LedTerminal* terminal, int index);

// Hides (sets the hidden and the temporary-hide bit) or shows (clears both) every NG LED package
// object of the current side whose LED result bits meet the mask. With both flags the bits end up
// clear; with neither nothing happens.
void ng_show_hide_carryOut(UInt32 mask, Boolean show, Boolean hide);

namespace q7n::led {

// Colour components 0 to 1.
struct LedRgb {
    float red = 0, green = 0, blue = 0;
    bool operator==(const LedRgb&) const = default;
};
inline constexpr LedRgb kTableBlack{0, 0, 0};
inline constexpr LedRgb kTableRed{1, 0, 0};
inline constexpr LedRgb kTableBlue{0, 0, 1};
inline constexpr LedRgb kTableMagenta{1, 0, 1};
// The colour of a result column that the row does not use.
inline constexpr LedRgb kTableLightGrey{2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f};

// The labels of the limits in their stored order; the table shows their localisation in the
// string table "BubbleCheck".
inline constexpr std::array<const char*, 16> kLedTerminalLabels{
    "top/bottom", "left",      "right",   "-center",   "+center", "burn", "liquid", "liquid.N",
    "liquid2",    "liquid2.N", "lackPer", "lackBlack", "TB_H",    "C_H",  "L_W",    "R_W"};
inline constexpr char kLedTerminalStringTable[] = "BubbleCheck";
// Limit rows shown normally and with the terminal sizes.
inline constexpr int kLedTerminalShortRows = 12;
inline constexpr int kLedTerminalLongRows = 16;

// One row of the table; an absent result shows nothing in its column.
struct LedTerminalRow {
    std::string item; // the localised label, or the NG kind's name
    float limit = 0;  // the limit; on an NG row 1 shown, 0 hidden
    float min = 0;    // the range the table allows for the limit
    float max = 0;
    LedRgb itemColor = kTableBlack;
    std::optional<float> result;  // first result; on an NG row the number of objects of the kind
    std::optional<float> result2; // second result
    LedRgb resultColor = kTableBlue;
    LedRgb result2Color = kTableBlue;
    bool Enable1 = false; // the row takes a first result
    bool Enable2 = false; // the row takes a second result

    bool isNGRow() const { return max == 1.0f; }
};

// The table's columns, "Item" first.
enum class LedTerminalColumn { Item, Limit, Result, Result2 };

// The modifier keys the table's buttons read (checkKey with Shift, Option and Command).
inline constexpr UInt32 kLedTableKeys = kKeyMaskShift | kKeyMaskOption | kKeyMaskCommand;

// What a button asks of the window after the table did its part.
struct LedTableFollowUp {
    bool refresh = false;        // show the current entry again (the limits or the debug level changed)
    bool askPlistReader = false; // ask for a property-list file and print its stored limits
};

class LedTerminalTable {
public:
    const std::vector<LedTerminalRow>& rows() const { return rows_; }
    // Set while NG rows are shown and the NG LED packages they hide are hidden.
    bool ngRowsShown() const { return ng_show_hide_flag_ != 0; }
    // The window keeps the flag with its other state (an opening clears it): it hands it over
    // before an operation and takes it back after.
    void setNGRowsShown(bool shown) { ng_show_hide_flag_ = shown ? 1 : 0; }

    // Fills the table with the limit rows 0 to 11, or 0 to 15 with sixteen, from the working limits.
    void setLegArray(bool sixteen);
    // Copies the limits of rows 0 to 15 into the working limits and counts one edit.
    void LimitChange();
    // Sets a row's limit from the table; a value outside the row's range is refused (false).
    bool setLimit(std::size_t row, float value);

    // The buttons of the tab (tags 1, 2, 3, 100 and 101) with the modifier keys held; the selected
    // rows decide tag 1.
    LedTableFollowUp myAction3(int tag, UInt32 keys, std::span<const int> selectedRows);
    // Shows or hides the NG LED packages of the one selected NG row by its show switch; true when
    // the selection is one NG row (then nothing else happens, even for a count of 0).
    bool ng_show_hide(std::span<const int> selectedRows);
    // Shows the hidden NG LED packages again and takes the NG rows away, when they are shown.
    void pop_ng_show_hide_flag();

    // The results of an evaluation: one value and one NG flag per row (rows beyond the arrays are
    // left alone). Item 7 or 9 sets only that row's first result; another non-zero item the second
    // results; item 0 the first results.
    void setTerminalResult(std::span<const float> values, std::span<const int32_t> ngs, int item);

    // The text of a cell: limits and results with one decimal, an NG row's count as a whole number.
    std::string cellText(std::size_t row, LedTerminalColumn column) const;

private:
    void addNGRows();

    std::vector<LedTerminalRow> rows_;
    unsigned char ng_show_hide_flag_ = 0;
};

// The background of the "Item" column's cell of a row; none for the NG rows.
std::optional<LedRgb> ledTerminalItemBackground(int row);

// Prints the stored limits of a property-list file (key "LedTerminalCheckParam") to standard
// output, one line per four bytes; nothing when the file is no dictionary with that key.
void printLedTerminalPlist(const std::string& path);

} // namespace q7n::led
