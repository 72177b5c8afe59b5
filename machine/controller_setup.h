// The controller set-up for service staff: the board's macro programs written from the system.
#pragma once

// Sends the marking pen's pen-up (short stroke) program to the board; true when it was taken.
bool WriteMMCBPenUpStroke();
