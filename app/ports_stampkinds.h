// What the special stamp kinds answer to the run below them: the judgement of a through-hole
// object.
#pragma once

namespace q7n::app {

void registerStampKindCheckPorts();

} // namespace q7n::app
