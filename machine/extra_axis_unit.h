// The extra-axis unit: the up-down camera's Z axis (kind 1) and the marking pen (kind 2), each on
// an axis number of the unit, found and registered when the board supports the EX commands.
#pragma once

// One axis of the unit: moves in the axis's user units, origin return with a time-out in seconds.
class CAxis {
public:
    short Aptp(long position);
    short Iptp(long distance);
    short Origin(double seconds);
    void setZeroPoint(unsigned long zero);
    long currentPosition(int flag);
};

// The axis number 0 to 2 whose parameter 31 gives the kind; -1 when none does.
int ePI04M_DetectAxis(int kind);
// Registers the axis of a kind (1 or 2) unless its slot is filled.
void ePI04M_AddAxis(int kind, int axis);
// Writes the unit's own text for error code (100 to 104) into text (size bytes), given the
// controller's report; true when the unit gave a text.
bool ePI04M_ErrorMessage(short code, char* text, long size, const char* report);
// Whether the unit has an axis of a kind (1 the up-down camera's Z axis, 2 the marking pen).
bool ePI04M_HasAxis(int kind);
// The registered axis of a kind; null when none is.
CAxis* ePI04M_GetAxis(int kind);
