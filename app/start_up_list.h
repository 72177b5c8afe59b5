// The one list of what every subsystem registers before the first event: pool kernels, hooks and
// services. The executable runs it once, at the start of its entry; each registration replaces
// what it registered before, so running it again changes nothing.
#pragma once

namespace q7n::app {

void registerStartUp();
// The command row's and the message line's part of it (the toolkit's, the idle step's, the model's
// and the loader's calls to them).
void registerCommandRow();
// The window toolkit's side of the seams (the Qt event filter, event source, window hooks and the
// screen overlay): once the Qt application object exists.
void registerWindowToolkit();
// Takes it away again, before the Qt application object goes.
void unregisterWindowToolkit();

} // namespace q7n::app
