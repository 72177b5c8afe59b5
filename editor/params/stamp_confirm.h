// What the stamp update and stamp delete confirmations show and answer, apart from their windows:
// which of the object's own changes would go into the stamp, which choices are open, and the
// option record the stamp commands act on. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "model/objects/obj_record.h"
#include "model/stamps/stamp_life_hooks.h"

namespace q7n::params {

// Items of the update confirmation by tag.
enum ChangeShapeTag : int {
    kChangeShapeCancel = 1,
    kChangeShapeUpdate = 2,
    kChangeShapeNew = 3,
    kChangeShapeCarry = 4, // the object's outline and pictures go along
    kChangeShapeText = 5,
    kChangeShapeGroup = 7,
};
// Items of the delete confirmation by tag.
enum DelShapeTag : int {
    kDelShapeCancel = 1,
    kDelShapeOnly = 2,
    kDelShapeWithObjects = 3,
    kDelShapeText = 4,
};

// Byte 140 of the preference record: the last state of the carry box.
inline constexpr std::size_t kPrefChangeShapeCarry = 140;

// One piece of the explanation: a key of the panel's string table, or a literal text.
struct ChangeShapeText {
    std::string key;
    bool literal = false;
    bool warning = false; // drawn red, like the stamp name
};

struct ChangeShapeSetUp {
    std::string stampName; // the name the first text shows ("%s")
    std::vector<ChangeShapeText> texts;
    bool updateEnabled = true; // tag 2
    bool newEnabled = true;    // tag 3
    bool carryShown = true;    // tag 4
    bool carryOn = false;
    bool carryLocked = false;
    bool groupShown = true; // tag 7
    bool groupEnabled = true;
    // The option record: 0 the button, 1 to 3 the refitting, 4 the group box, 5 the folder name.
    SInt32 options[6] = {};
};

// The set-up for an object and its stamp with the remembered carry box (preference byte 140).
ChangeShapeSetUp changeShapeSetUp(OBJ** obj, OBJ** stamp, SInt32 rememberedCarry);
// The carry box switched: option 2 follows it unless the pictures lock it.
void switchCarry(ChangeShapeSetUp& setUp, bool on);
// The stamp commands' answer for the option record and the button pressed (2 update, 3 new).
model::ChangeShapeAnswer changeShapeAnswer(const ChangeShapeSetUp& setUp, int button, bool groupBox);

} // namespace q7n::params
