// The configuration options of the current program that the options panel edits: the default
// match level, the program's inspection switches, the bump-picture level, the retry and
// loop-capture counts, high-speed mode and the second-shutter mode, all in the configuration
// table. The panel is refilled from the table at every opening and nothing is stored before OK.
//
// Entry 41 packs two counts: the retry count (1 .. 99) in its units and tens, the loop-capture
// count in its hundreds. A stored value outside 0 .. 9999 is shown as the nearest pair the
// fields can hold, and stored only by OK.
#pragma once

#include "editor/tools/edit/tag_form.h"
#include "platform/base/mac_types.h"

namespace q7n::edit {

enum MyConfigTag : SInt32 {
    kCfgOK = 1,
    kCfgCancel = 2,
    kCfgMatchLevel = 3,
    kCfgRetryMode = 6,    // boxes 6 to 13: entries 3 to 10
    kCfgBumpNegative = 7, // the bump level's sign (entry 4)
    kCfgHighSpeed = 13,
    kCfgBumpColumn0 = 17, // the bump level matrix's columns 0 to 3, as myAction sees them
    kCfgBumpColumn3 = 20,
    kCfgRetryCount = 21,
    kCfgLoopCapture = 29,
    kCfgSecondShutter = 31,
    kCfgBumpMatrix = 1720,
};

// The packed entry 41 and its two fields.
struct RetryPair {
    SInt32 retry;
    SInt32 loop;
};
RetryPair retryPairShown(SInt32 entry41);
SInt32 retryPairStored(SInt32 retry, SInt32 loop);

// High-speed mode's third state (on without loop capture) is offered on this machine.
bool highSpeedMixedAllowed();

class MyConfigModel {
public:
    // Fills the form from the configuration table.
    void CSetConfig(TagForm& form);
    // A control by tag (the bump matrix as 17 + its column). The end code of the modal run: 1
    // after OK (everything stored), 2 after Cancel, 0 to go on.
    int myAction(TagForm& form, SInt32 tag);

    SInt32 hiconLevel() const { return hiconLevel_; }
    bool secondShutterOffered() const { return useShutter2_ == kCfgSecondShutter; }

private:
    void store(TagForm& form);

    SInt32 hiconLevel_ = 2;
    SInt16 useShutter2_ = -2;
    SInt16 useShutter2Count_ = 0;
};

} // namespace q7n::edit
