// Stage position read-back and the Z-movable area.
#pragma once

// Recomputes the Z-movable area from the board's travel limits and the preference record.
void setZdeMovableLimit();
