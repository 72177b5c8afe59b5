// The block sub-aids of the position aid (see position_aid.h).
#pragma once

// Sets the current side's sub-aid state (0 off).
void enableSubAid(short on);
// Loads the sub aid of a block's master marker as the current side's; 0 for block 0 or a block
// without a measured master marker, else 1.
short registSubAid(short block);
