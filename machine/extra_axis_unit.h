// The extra-axis unit: a small controller of up to three pulse-driven axes (numbers 0 to 2) behind
// the controller board, addressed through the controller's command channel with lines that begin
// with "EX". Two kinds of axis are used: kind 1 the up-down camera's Z axis, kind 2 the marking
// pen.
//
// Two layers. The ePI04M_ functions format one command, send it after discarding pending input,
// wait for the board's prompt and parse the reply. The CAxis family holds one registered axis's
// parameters (copies of the unit's, taken at the last load), converts user units to pulses and
// carries the kind's own moves.
//
// The registry (gAxis, indexed by kind; slot 0 stays empty) is filled once per kind when the
// controller is identified and never emptied; at most one object per kind.
//
// A move waits for the unit's end line ("E..."). An error report or another event line of the
// controller during that wait ends the move as failed (0), so that a caller never takes a move the
// unit refused for one that ended; the report itself goes to the controller's error handler.
//
// Main thread only; every call blocks until its answer or its time-out.
#pragma once

#include "platform/system/hooks.h"

inline constexpr int kExtraAxisKindZ = 1;
inline constexpr int kExtraAxisKindMarking = 2;
// Unit parameters read in one go, and the indexes the system gives a meaning.
inline constexpr int kExtraAxisParameterCount = 32;
enum : int {
    kAxisParamOriginMode = 0,
    kAxisParamSpeed = 1,
    kAxisParamAcceleration = 2,
    kAxisParamOriginSpeed = 3,
    kAxisParamOriginDetectSpeed = 4,
    kAxisParamStepMode = 5,
    kAxisParamMoveTimeout = 6,
    kAxisParamTravelPerTurn = 28,
    kAxisParamZeroPoint = 29,
    kAxisParamStroke = 30,
    kAxisParamKind = 31,
};
// The unit's own error codes, reported by the controller.
inline constexpr short kExtraAxisFirstError = 100;
inline constexpr short kExtraAxisLastError = 104;

// One axis of the unit. Distances and positions of the callers are user units; the unit counts
// pulses (units x pulses per turn / travel per turn, truncated; 0 when travel per turn is 0).
class CAxis {
public:
    explicit CAxis(int axis);
    virtual ~CAxis();
    CAxis(const CAxis&) = delete;
    CAxis& operator=(const CAxis&) = delete;

    // Origin return with the axis's origin mode: 1 ended, 0 no prompt or failed, 255 time-out.
    virtual unsigned char Origin(double timeout);
    // Relative and absolute moves in user units; true only when the move ended.
    virtual bool Iptp(int units);
    virtual bool Aptp(int units);
    // Reads the unit's parameters into the fields; false (nothing changed) when the read failed.
    virtual bool LoadParameters();
    // The position: raw != 0 the unit's own (in pulses), else zero point - the unit's converted to
    // user units. Without a prompt the value read is returned (0).
    virtual int currentPosition(unsigned char raw);
    virtual int isSupported(int);
    virtual bool writeParam(int index, int value);
    virtual bool readParam(int index, int* value);
    // The kind's own use of the loaded parameters (the software limits); the root sends nothing.
    virtual bool setParameters(int* params);

    // Writes unit parameter 29 and, when the write got its prompt, keeps it as the zero point.
    bool setZeroPoint(int zero);
    int unitsToPulses(int units) const;
    int pulsesToUnits(int pulses) const;

    int axisNumber() const { return axis_; }
    int stroke() const { return stroke_; }
    int pulsesPerTurn() const { return pulsesPerTurn_; }
    int zeroPoint() const { return zeroPoint_; }
    int travelPerTurn() const { return travelPerTurn_; }
    int originMode() const { return originMode_; }
    const char* name() const { return name_; }
    double moveTimeout() const { return moveTimeout_; }
    // The event dispatcher sets it before a marking stroke or origin return.
    void setMoveTimeout(double seconds) { moveTimeout_ = seconds; }

protected:
    void setName(const char* name);
    // The software limits: upper = stroke in pulses (fallback when travel or stroke is 0), lower 0.
    bool sendSoftwareLimits(int fallback);

    int axis_;
    int stroke_ = 0;
    int pulsesPerTurn_ = 200;
    int zeroPoint_ = 0;
    int travelPerTurn_ = 100;
    int originMode_ = 1;
    char name_[32] = {};
    double moveTimeout_ = 3.0;
};

// The up-down camera's Z axis: heights count from the zero point in the opposite sense of the
// unit's positions, so Iptp(h) goes to the unit position zero point - h.
class CZAxis : public CAxis {
public:
    explicit CZAxis(int axis);
    unsigned char Origin(double timeout) override;
    bool Iptp(int height) override;
    bool setParameters(int* params) override;
    // Writes the kind's eleven initial parameters to an axis number; the last write's result.
    static bool writeInitialParam(int axis);
};

// The marking pen.
class CMarkingUnit : public CAxis {
public:
    explicit CMarkingUnit(int axis);
    bool setParameters(int* params) override;
    static bool writeInitialParam(int axis);
    // Pen down, a short line drawn by the stage, pen up to 0 (moveStroke) or to the zero point
    // (moveShortStroke); the last move's result.
    bool moveStroke();
    bool moveShortStroke();
    int liftupStroke() const { return stroke_ - zeroPoint_; }
    // Parameter 29 = stroke - s; the zero point follows only when the write got its prompt.
    bool setLiftupStroke(int s);
};

// One pair of an initial parameter list: unit parameter index and value.
struct AxisParamPair {
    int index;
    int value;
};
// The initial lists of the two kinds, in the order written (eleven pairs each).
extern const AxisParamPair kZAxisInitialParams[11];
extern const AxisParamPair kMarkingUnitInitialParams[11];

// The registry.
extern CAxis* gAxis[3];
extern int gNumOfAxis;

unsigned char ePI04M_Origin(int axis, int originMode, double timeout);
int ePI04M_Iptp(int axis, int pulses, double timeout);
int ePI04M_Aptp(int axis, int pulses, double timeout);
bool ePI04M_setParam2(int axis, int command, int first, int second);
bool ePI04M_setSpeed(int axis, int speed, int acceleration);
bool ePI04M_setSoftwareLimit(int axis, int upper, int lower);
bool ePI04M_setAxisParameter(int axis, int index, int value);
bool ePI04M_getParam2(int axis, int command, int* first, int* second);
bool ePI04M_getSpeed(int axis, int* speed, int* acceleration);
bool ePI04M_getSoftwareLimit(int axis, int* upper, int* lower);
bool ePI04M_getParamAtIndex(int axis, int index, int* value);
bool ePI04M_getAxisParameters(int axis, int* values, int count);
// Skips the reply's first four fields and converts the next ones (at most count) into values;
// slots not reached are left as they were.
void ePI04M_parseCommandParam(const char* reply, int* values, int count);
bool ePI04M_getPosition(int axis, int* position);

// The axis number 0 to 2 whose parameter 31 gives the kind (the first that does); -1 when none.
int ePI04M_DetectAxis(int kind);
// Registers a new axis object of kind 1 or 2 unless its slot is filled.
void ePI04M_AddAxis(int kind, int axis);
// The registered axis of kind 1 or 2; null for none or another kind.
CAxis* ePI04M_HasAxis(int kind);
// The first registered axis with that axis number; null when none.
CAxis* ePI04M_AxisObjOf(int axis);
int ePI04M_NumberOfAxis();

// The unit's text for error code 100 to 104 (string table "ePI04M") with the name of the axis that
// the report (the text after '!', "<code> <axis>") names in place of %s: a registered axis's own
// name, else "axis(<n>)", or "axis(?)" when the report names none. Written into text (a C string
// of at most size bytes, UTF-8). False for another code or when no text is found.
bool ePI04M_ErrorMessage(short code, char* text, long size, const char* report);

namespace q7n::machine {

// What the unit's waits need of the layers above.
struct ExtraAxisHooks {
    static constexpr const char* kHookBag = "machine.extraAxis";
    template <class Sig> using Slot = q7n::hooks::Slot<Sig>;

    // One idle step of a move's end wait: copies at most one controller line into line (256
    // bytes). Until the shell registers its idle step, the line is read here.
    Slot<void(char* line)> idleLine{"idleLine", defaultIdleLine};
    // The live-view refresh after the Z axis reached its origin is asked of the variation shell's
    // bag (files/variation_menu.h).

    static void defaultIdleLine(char* line);
};

ExtraAxisHooks& extraAxisHooks();

// Empties the registry (tests only: the system never does).
void resetExtraAxesForTest();

} // namespace q7n::machine

extern template class q7n::hooks::Hooks<q7n::machine::ExtraAxisHooks>;
