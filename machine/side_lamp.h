// The side lamp: its two outputs (11 steady, 12 in flip-flop with the DOAL) and its brightness,
// switched by the machine's events, the temporary camera and lighting sets, the checks that light
// their objects from the side, the lamps of the application and the DOAL window.
//
// The brightness goes out in 255 steps on the RGB lighting board and on a controller firmware
// that takes them (version bit 0x2): "WPWM <v>,,,,,,,\r\n" where the board has the WPWM command,
// else "PWM <v>,,,7\r". Other boards take 16 steps as the four bits of the level on outputs 13 to
// 16. A state or level equal to the one switched last is not sent again; nothing is sent on a
// machine without a side lamp (gHasSideLamp).
#pragma once

namespace q7n::machine {

// 0 off, 1 lamp one (steady), 2 lamp two (flip-flop with the DOAL, one fresh frame after it
// where the camera does not keep its own live video running).
// Off is held back while a DOAL world is wanted on a machine with a DOAL.
void setSideLamp(long state);
// The state switched last; -1 before the first switch.
long getSideLampOnOff();
// The side lamp's state as the camera and the checks read it: 0 off (also before the first
// switch), 1 steady, 2 flip-flop. One writer: setSideLamp, each time it switches the lamp.
inline long gSideLampOnOff = 0;
// The brightness; on a 16-step board a level above 15 is taken as 15.
void setSideLampLevel(long level);
// The 255-step command alone; a level the board took counts as the level sent last.
void setSideLampLevel255(long level);
// The 16-step level setSideLamp applied last (-1 none), and its copy set without sending.
long getSideLampLevel();
void setSideLampLevelValue(long level);
// The next setSideLamp sends the preference level again.
void resetSideLampLevel();
// The 255-step level sent last, read from the preference record while none was sent.
long getSideLampLevel2();

// Puts the module back to its start: no state and no level switched yet.
void resetSideLampState();

} // namespace q7n::machine
