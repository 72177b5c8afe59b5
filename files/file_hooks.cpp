// The one instance of each bag of the files layer's upward calls.
#include "files/file_hooks.h"

// Defines the hook bags that file_hooks.h declares as extern templates, so the whole program
// shares them. A bag added to that list needs its line here too, or its users have nothing to link
// against.
Q7N_HOOK_BAG(q7n::files::MainWindowFileHooks)
Q7N_HOOK_BAG(q7n::files::PanelFileHooks)
Q7N_HOOK_BAG(q7n::files::BoardViewFileHooks)
Q7N_HOOK_BAG(q7n::files::InspectionFileHooks)
Q7N_HOOK_BAG(q7n::files::KeptProgramsFileHooks)
Q7N_HOOK_BAG(q7n::files::EditingFileHooks)
Q7N_HOOK_BAG(q7n::files::LearnedDifferenceFileHooks)
Q7N_HOOK_BAG(q7n::files::MachineFileHooks)
Q7N_HOOK_BAG(q7n::files::CameraFileHooks)
Q7N_HOOK_BAG(q7n::files::WholeBoardFileHooks)
Q7N_HOOK_BAG(q7n::files::LineLinkFileHooks)
Q7N_HOOK_BAG(q7n::files::MeasurementFileHooks)
Q7N_HOOK_BAG(q7n::files::BarcodeFileHooks)
Q7N_HOOK_BAG(q7n::files::StampDatabaseHooks)
