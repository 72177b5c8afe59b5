// What the special stamp kinds answer to the layers below them: the judgement of a through-hole
// object, the path geometry and path check that place and judge the IC body traps, and the path
// editor the IC lead editor draws them in.
#pragma once

namespace q7n::app {

void registerStampKindCheckPorts();
// The IC body traps are paths: their places come from the path record's conversions.
void registerPathRecordPorts();
// The IC body traps are judged by the path check over the whole trap image.
void registerPathCheckPorts();
// The IC lead editor's body traps are drawn in the stamp kinds' path editor and adjusted with its
// grid operations.
void registerPathEditorPorts();

} // namespace q7n::app
