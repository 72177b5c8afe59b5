// The stamp palette's parameters in the preference record.
#pragma once

namespace q7n::edit {

// The reset of the palette parameters: palette made, ':' as separator, one column, sliding
// aside, the first four column widths 0 (the fifth is kept), A to Z order.
void InitStampPaletteParam();

} // namespace q7n::edit
