// What the special stamp kinds answer to the layers below them: the judgement of a through-hole
// object, and the path geometry that places the IC body traps.
#pragma once

namespace q7n::app {

void registerStampKindCheckPorts();
// The IC body traps are paths: their places come from the path record's conversions.
void registerPathRecordPorts();

} // namespace q7n::app
