// The settings of the NG-count line stop and of continuous NG as their window edits them: taken
// from the preference record and the selected object's stamp, and stored back when accepted.
// Limits kept as 2,147,483,647 (never reached) show as 0; the line-stop settings only apply to a
// machine with an in-line conveyor.
#pragma once

#include <string>

#include "model/objects/obj_record.h"

struct QFBSSettings {
    bool onOff = false;        // "kQFBSOnOff"
    long lineStop = 0;         // "kQFBSLineStop"
    bool lineStopEN = false;   // "kQFBSLineStopEN": the machine has an in-line conveyor
    long manyNGStop = 0;       // "kQFBManyNGStop"
    bool manyNGStopEN = false; // "kQFBManyNGStopEN"
    long ngs = 0;              // "kQFBSNGs"
    long ngsTTL = 0;           // "kQFBSNGsTTL"
    bool continuousNG = false; // "ContinuousNG": a stamp's limit can be set
    long continuousNGEN = 0;   // "kContinuousNGEN"
    long continuousNGNum = 0;  // "kContinuousNGNum"
    std::string stampName;     // "stamp_name"
    OBJ** stamp = nullptr;     // the stamp whose limit is edited
};

// The settings for the selected object (null for none). A stored never-reached limit becomes 0
// in the preference record too.
QFBSSettings setUpQFBSSettings(OBJ** selected);
// Applies the window's result: code 1 stores the settings (and, with continuous NG on, the
// stamp's limit clamped to 0 .. 255 in every record of sides 0 to 2 using it, pack children
// included, with their counts cleared; without a stamp every count is cleared) and raises the
// preference record's change mark. Any code: limits below 1 are stored as never reached, and the
// many-NG limit is 0 without an in-line conveyor.
void reSetUpQFBSSettings(const QFBSSettings& settings, short code);
