#include "checks/matching/barcode_gray.h"

// Placeholder bodies: the owner replaces them.
void GrayFilter(GWorldPtr, UInt16, SInt16, UInt8, Rect) {}
void BCGrayFilter(GWorldPtr, OBJ**, Rect) {}
