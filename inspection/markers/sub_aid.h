// The block sub-aids of the position aid.
#pragma once

// Switches the block sub-aid on or off.
void enableSubAid(short on);
// Makes the sub-aid of a block the one in use.
void registSubAid(short block);
