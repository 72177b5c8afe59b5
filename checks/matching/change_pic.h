// The entry points through which the edit menu, the inspection run and the preference upgrade
// reach the picture-changing and repositioning tools. The full-automatic reposition panel of the
// board view stands behind them: while it is open the run takes no fast mode for its steps, so
// that the panel's repositioning sees every field captured in full.
#pragma once

#include "platform/base/mac_types.h"

namespace q7n::matching {
// The answer "the full-automatic reposition panel is open": 'FARP'.
constexpr UInt32 kChangePicFullAutoRePos = 0x46415250;
// Whether the board view's full-automatic reposition panel is shown. Its one writer is that panel
// (editor/boardview/panels/full_auto_repos.h) as it is shown and hidden; the run reads it at the
// start of every step. Without the panel it stays false.
extern bool gFullAutoRePosOpen;
} // namespace q7n::matching

// Opens the full-automatic reposition panel; the argument carries nothing.
void OpenCChangePicClass(short flag);
// 'FARP' while the full-automatic reposition panel is open, else 0.
UInt32 GetCChangePicClass();
// The same answer as GetCChangePicClass; the step machine reads it at the start of every step.
UInt32 IsTRenewPositionAll();
// No picture-changing class of its own is ever active: 0.
UInt32 IsChangePicClass();
// Shows the repositioning progress (done of total) and the message in the panel.
void DrawProgress_FullAutoRePos(int done, int total, const char* message);
// Writes the defaults of the ten change-picture settings of the preference record.
void iniChangePicSys();

namespace q7n::matching {
// Puts iniChangePicSys into the settings hooks (the preference upgrade calls it).
void registerChangePicDefaults();
} // namespace q7n::matching
