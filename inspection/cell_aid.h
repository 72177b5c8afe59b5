// The cell-aid results the inspection keeps per field.
#pragma once

// Clears the cell-aid results of all fields.
void clearCellAidAll();
