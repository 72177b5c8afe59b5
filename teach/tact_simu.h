// The tact (cycle-time) simulation: the stamps of the program with their use and check time, each
// assigned to board side A or side B; a preview of the split on the current side, and the
// division itself (side A copied to side B, each side hiding the stamps of the other).
//
// Objects hidden by the preview carry the tact mark (0x80000) with the hidden bit; the NC-object
// bit (0x100) spares an object from every hiding here.
#pragma once

#include <string>
#include <vector>

#include "model/objects/obj_record.h"

namespace q7n::teach {

constexpr UInt32 kObjFlagTactHidden = kObjFlagHiddenForMoment; // 0x80000
constexpr UInt32 kTactHide = kObjFlagTactHidden | kObjFlagHidden;
constexpr UInt32 kObjFlagNeverTactHidden = kObjFlagPlacementPoint; // 0x100

struct TactRow {
    std::string stamp_name;
    long use_num = 0;
    double spend_time = 0; // seconds
    int hideA = 0;
    int hideB = 1;
    SInt16 zData = 0;
};

// The three tact parameters of the simulated stage moves, as the parameter sheet shows them.
struct TactParams {
    long speed = 600;
    double acceleration = 0.155;
    double extra = 0.0666;
};
TactParams readTactParams();
// Stores the shown values (acceleration and extra time x 10000, truncated).
void writeTactParams(const TactParams& p);
TactParams defaultTactParams();

class TactSimuModel {
public:
    // Rows of every listed stamp used on sides A or B; the stamps used only inside packs go to the
    // pack-child list instead.
    void buildRows();
    // Sets a row's hideA (hideB follows as its opposite).
    void setHideA(std::size_t row, int hideA);
    // Every row on side A.
    void assignAllToA();
    // The preview on the current side: column 0 shows everything, 1 hides the rows with hideA,
    // 2 those with hideB and the objects side B never inspects.
    void preview(int column);
    // Takes the previous preview off the current side.
    void undoPreview();
    // Divides the program when divide is set; the preview is undone in every case.
    void DivideABside(bool divide);
    bool inPackChildren(SInt16 stampNo) const;

    std::vector<TactRow> rows;
    std::vector<SInt16> packInZData; // at most kPackChildMax; further entries overwrite the last

    static constexpr std::size_t kPackChildMax = 16384;

private:
    void addPackChild(SInt16 stampNo);
    const TactRow* rowOf(SInt16 stampNo) const;
};

// Hides the cell-aid objects of side A whose cell keeps no visible object of another kind.
void CellAidPush();

} // namespace q7n::teach
