// The record rules of the pack judgement panel, without windows: the judgement matrix and OR
// numbers as the panel edits them and as they go back into the pack record, the angle-limit
// choices, the spreading of the edits to every pack of the stamp, the pack copy's rows and
// checks, and the height values. The panel (editor/params/panels/pack_judge_control.h) shows
// and drives them. Main thread only.
//
// A matrix column names one set of members whose NGs together are accepted; a column may never
// hold every member (that would accept a pack whose every member failed).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/objects/obj_record.h"
#include "model/objects/universal_convert.h"

namespace q7n::params::packjudge {

inline constexpr int kMatrixColumns = 32;
inline constexpr int kMatrixRows = 32;
inline constexpr SInt32 kMaxOrNumber = 99;

// Packs of more than 32 members are judged by their OR numbers alone (preference bit).
bool orSettingOnly();

// The matrix and OR numbers of one opening, with the copies Clear keeps for Undo.
struct JudgeMatrix {
    // Column-major: the cell of column c and member row r is cells[c * kMatrixRows + r].
    std::array<SInt32, kMatrixColumns * kMatrixRows> cells{};
    std::array<SInt32, kMatrixColumns * kMatrixRows> cellsUndo{};
    // One OR number per row: 32, or one per member for a large pack judged by OR numbers.
    std::vector<SInt32> orNumbers = std::vector<SInt32>(kMatrixRows);
    std::vector<SInt32> orNumbersUndo = std::vector<SInt32>(kMatrixRows);
    // Bit 0: the Clear button reads "Undo".
    int valueUndo = 0;
    // Edits made since opening (matrix, OR numbers, member filters).
    int changed = 0;
    // Rows of the matrix table, and of the member table (every member).
    int rows = kMatrixRows;
    int members = 0;
    bool orOnly = false;

    bool ticked(int column, int row) const { return cells[std::size_t(column * kMatrixRows + row)] != 0; }
    bool undoShown() const { return (valueUndo & 1) != 0; }
};

// Loads the matrix from the record (none: no rows). The member count is taken only as far as
// the record holds entries; above 32 the rows stop at 32 unless the pack is judged by OR numbers.
// OR numbers outside 0..99 load clamped (and are logged). Returns the row count.
int load(JudgeMatrix& m, SymbolObjUni** rec, bool orOnly);
// Writes the matrix bits (first 32 members) and OR numbers (every loaded row) into the record.
void store(const JudgeMatrix& m, SymbolObjUni** rec);

// Toggles a cell; false when the toggle was refused because it would tick the column's last free
// cell (the cell stays clear and the caller beeps).
bool toggleCell(JudgeMatrix& m, int column, int row);
// Stores the typed OR number of a row, clamped to 0..99.
void setOrNumber(JudgeMatrix& m, int row, long value);
// The Clear/Undo button: Clear keeps the matrix and OR numbers and empties them; Undo brings
// them back and takes the count of edits back to what it was.
void clearOrUndo(JudgeMatrix& m);

// The header of matrix column c (0..31): "A".."Z", then "a".."f".
std::string columnTitle(int column);

// ---- Angle, angle limit, find ----------------------------------------------------------------

// The angle-limit pop-up: item i < 13 is 5 x i tenths, item 13 the operator's own limit, item
// 15 opens the angle-area sheet; the "offset" item stands for 359.
inline constexpr int kOwnLimitItem = 13;
inline constexpr int kAngleAreaItem = 15;
inline constexpr int kLastHalfDegreeItem = 12;
inline constexpr SInt16 kOffsetLimit = 359;

struct LimitChoice {
    int item = 0;
    // The own item's title: empty reads "my limit".
    std::string ownTitle;
};
// The item a stored limit opens on. Multiples of 0.5 beyond the half-degree items stay own
// limits, titled with their value.
LimitChoice limitItemFor(SInt16 limit, int offsetItem);
// What the operator's typed own limit selects.
LimitChoice ownLimitEntered(double degrees);
// The value proposed when the own item is chosen, from the item chosen before.
double proposedOwnLimit(int lastItem, std::string_view ownTitle, int offsetItem);
// The limit the chosen item stores at closing.
SInt16 limitForItem(const LimitChoice& choice, int offsetItem);

// The angle stepper: 15 degrees up or down, kept within -180..180.
int steppedAngle(int angle, bool up);
// An angle frame under 36 pixels either way is too small to measure an angle on.
bool angleFrameUsable(const Rect& frame);

// The pack's angle-check member (the first of kind 21); every further one loses its limit.
long angleCheckMember(SymbolObjUni** rec);

// ---- Spreading to the packs of the stamp ------------------------------------------------------

// Two members stand for the same place: same stamp number and both offsets within 3 pixels.
bool isMatchSymbolObject(SymbolObjUni** a, long i, SymbolObjUni** b, long j);
// Copies the matrix bits, OR number and copy mark of the first n members of the source pack to
// the like members of every other pack with its stamp number on sides A, B and the stamp list.
// A member that lies where no edited member does keeps its own values (and is logged).
void spreadJudgement(OBJ** source, long n);

enum class ChangeType {
    AngleLimit = 1,
    Find = 2,
    BaseLine = 3,
    AngleCheckLimit = 4,
    BaseLineRecord = 6,
};
// Applies one of the panel's changes to every object with the selected object's stamp number on
// sides A, B and the stamp list; angleCheck names the angle-check member for AngleCheckLimit.
void setAll(OBJ** selected, SInt32 value, ChangeType type, OBJ** angleCheck = nullptr);
// The angle given with Option held: every object of sides A and B with the pack's stamp number.
void spreadAngle(OBJ** pack, SInt16 angle);

// ---- Pack copy ---------------------------------------------------------------------------------

struct CopyRow {
    int num = 0; // member number (index + 1); 0 for the pack row
    int copyCheck = 0;
    bool copyCheckEnabled = false;
    std::string stampName1; // current name
    std::string stampName2; // new name
    std::string folderName;
    bool hidden = false;
};
// Row 0 the pack, then one row per member whose child's stamp exists. Empty unless the object is
// a pack whose stamp exists.
std::vector<CopyRow> copyRows(OBJ** pack);
// Gives every row named like a renamed row the new name and its copy mark; the count of rows
// changed.
int spreadNewNames(std::vector<CopyRow>& rows);

struct CopyRefusal {
    std::string message;
    std::string informative;
};
// Why the copy may not run, or nothing.
std::optional<CopyRefusal> copyBeforCheck(const std::vector<CopyRow>& rows);
// Stores the rows' copy marks into the pack's record; how many changed.
int canNewDidChange(const std::vector<CopyRow>& rows, OBJ** pack);

// ---- Heights -----------------------------------------------------------------------------------

struct HeightValues {
    double upper = 0;
    double standard = 0;
    double lower = 0;
    SInt16 measureBy2DNG = 0;
};
// A shown height (hundredths) and a typed one (truncated toward zero, as typed).
double shownHeight(SInt16 stored);
SInt16 storedHeight(double shown);
HeightValues heightsOf(OBJ** obj);
// Stores the heights into the object and every object of its stamp on sides A, B and the stamp
// list, and counts a program change.
void applyHeights(OBJ** obj, const HeightValues& v);

} // namespace q7n::params::packjudge
