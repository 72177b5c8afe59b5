// What the special stamp kinds answer to the layers below them: the judgement of a through-hole
// object, and the path geometry and path check that place and judge the IC body traps.
#pragma once

namespace q7n::app {

void registerStampKindCheckPorts();
// The IC body traps are paths: their places come from the path record's conversions.
void registerPathRecordPorts();
// The IC body traps are judged by the path check over the whole trap image.
void registerPathCheckPorts();

} // namespace q7n::app
