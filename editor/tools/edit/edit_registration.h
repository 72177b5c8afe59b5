// The editing tools' answers for the layers below them: the palette list's own names and
// separator for the stamp rename dialog, the stamp search table the program repair builds, and
// the automatic cell arrangement that the paste and the cell optimisation ask for.
#pragma once

namespace q7n::edit {

// Fills the slots; called once by the application's start-up list.
void registerStampPaletteList();

} // namespace q7n::edit
