// Stage moves: where the stage stands, the move command each controller board takes, and the
// absolute and relative moves that wait for the board's prompt.
//
// Units are stage units of 10 um. The controller's origin and axis directions differ from the
// system's; the conversion is part of building the move command.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/mac_types.h"
#include "platform/geometry/geometry_types.h"

// The stage position in system coordinates.
extern LongPoint realPos;
// The last position in the controller's own coordinates (as commanded or as read).
extern LongPoint gRealRobotPos;
// Where the stage stands: 4 at the board put position, 9 left the put position, 10 a service
// position; other values are the inspection run's.
extern SInt16 gMyPosition;
// Corner-reference offset added to every target besides the machine offset.
extern long gRazuRuvOffsetX;
extern long gRazuRuvOffsetY;
// 0: a target beyond the board's own limits is refused with a message; 1: refused silently
// (mmcb_max_min_error_result set); 2: clamped inside the limits and sent.
extern short mmcb_max_min_error_off;
extern short mmcb_max_min_error_result;
// Monotonic microseconds at which the last move command was sent.
extern std::uint64_t gMoveStartTime;
// A move went out without waiting, and when (seconds); the inspection run reads and clears them.
extern UInt8 gAptpNoWaitProm;
extern double gAptpNoWaitPromStartTime;
// The board-width set mode: the next move first sends "O7" and ends the mode.
extern UInt8 gPCBWidthSetMode;

// The smallest 32-bit value: a coordinate that keeps the current one.
inline constexpr long kKeepCoordinate = -2147483647L - 1;

// What building a move command decided.
enum class MoveBuild {
    Send,      // `text` is to be sent
    Simulated, // no controller: the simulated move was started, nothing to send
    Nothing,   // controller not identified: nothing built
    Refused,   // beyond the board's own limits
};

struct MoveCommand {
    MoveBuild result = MoveBuild::Nothing;
    std::string text;       // the command line with its CR LF
    LongPoint robot{0, 0};  // the target in the controller's coordinates
    double simulatedMs = 0; // the simulated move's duration (no controller)
};

// Builds the move command for a target in system coordinates (machine and corner-reference
// offsets not yet added) by the controller type and flags; sends nothing. With no controller and
// simulated move times on it starts the simulated move. Beyond the MMCB board's limits it shows
// "MMCB doesn't accept X=%ld." (or Y) as mmcb_max_min_error_off says.
MoveCommand buildMoveCommand(LongPoint target, short aidMode);

// Simulated move time in milliseconds for a distance in stage units: speed v, acceleration in
// 1/10,000 and settling time in 1/10 ms as the preference record keeps them.
double simulatedMoveMillis(double distance, double speed, double acceleration10000, double settle10);

// Builds and sends one move command; with wait through sendToRobot (60 ticks), else without
// waiting. The two-argument form uses aid mode 1.
bool moveToRobot(LongPoint target, bool wait, short aidMode);
bool moveToRobot(LongPoint target, bool wait);

// Absolute move with full wait and retry; the smallest 32-bit value for either coordinate keeps
// the current one. resume: the live video grabs again afterwards (1) or not (0).
bool Aptp(long x, long y);
bool Aptp(long x, long y, short resume);
// Aptp(x, y, 0) from a worker thread.
bool AptpX(long x, long y);
// The move of Aptp that leaves the live video paused once the stage arrived, for the camera layer,
// which resumes it itself (camera/field_capture.h); a move that failed resumes it as Aptp does.
bool AptpPaused(long x, long y, short resume);
// Sends an absolute move and returns without waiting; false when it was refused or not sent.
bool AptpNoWaitProm(long x, long y);
// Absolute move with the position aid off; with idle: send without waiting, call idle once, then
// wait 60 ticks for the prompt.
bool AptpNoAid(long x, long y, void (*idle)());
// Relative move; a target outside the limits (margin 50) is ignored and reports success.
bool Iptp(long dx, long dy);
bool LimitPtp(long dx, long dy, int mode = 0);
bool checkMoveLimit(LongPoint p, long margin, int mode = 0);
LongPoint machineOffsetPoint(LongPoint p);
// Ticks to wait for the end of an absolute move.
long getAptpWiatTime();
// Stops and reports a move that failed twice.
void couldNotMoved();
// The X and Y acceleration as a percentage of the board's own X origin acceleration; only the
// MMCB micro-step boards take it (false on all others, nothing sent).
bool SetAccelerator(double percent);
bool setRoboSpeed(double speed);
LongPoint getRealPos();
void setRealPos(LongPoint p);
LongPoint getRealCommandPos();
bool moveMinimalPichByArrowKey(char key);
bool moveSuperMinimalPichByArrowKey(char key);

struct OBJ;
// On boards without micro-steps the stage goes in steps of 5 units: the object's move point is
// cut toward zero to a multiple of 5 in both coordinates. Micro-step boards keep it.
void fitToQ7NResolution(OBJ** obj);

// The last move commands, newest first (at most 6), each without its line end.
std::string recordedMoveCommands();
