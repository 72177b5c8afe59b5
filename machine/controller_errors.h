// The controller's error reports: what each code means and how the machine answers it.
#pragma once

// Handles an error report; text is the report after '!' (the code, then the axis on micro-step
// boards). 1 when the job may go on, 0 when it must stop.
short doSDXError(short code, const char* text);
