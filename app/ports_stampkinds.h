// What the special stamp kinds answer to the layers below them: the judgement of a through-hole
// object and the region labelling of the marker shape check. (The IC body traps' answers are the
// stamp kinds' own registrations.)
#pragma once

namespace q7n::app {

void registerStampKindCheckPorts();

} // namespace q7n::app
