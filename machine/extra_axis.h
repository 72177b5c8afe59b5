// The extra-axis unit (the up-down camera's Z axis and the marking pen) on the controller line.
#pragma once

// Writes the unit's own text for error code (100 to 104) into text (size bytes), given the
// controller's report; true when the unit gave a text.
bool ePI04M_ErrorMessage(short code, char* text, long size, const char* report);
