// Angle normalisation of the rectangle turns.
#include "model/objects/rect_turns.h"

#include <cmath>

double normaliseAngle(double a) {
    if (a > 360) a -= 360;
    if (a == 360) a = 0;
    if (a < 0) a += 360;
    return std::fmod(a, 360.0);
}
