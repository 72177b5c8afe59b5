/*
 * Instantiates the hook bag of each port once, here, because the header's extern template lines
 * suppress implicit instantiation elsewhere.
 */
#include "app/unbuilt_port.h"

Q7N_HOOK_BAG(q7n::app::BoardMapPort);
Q7N_HOOK_BAG(q7n::app::BoardViewPort);
Q7N_HOOK_BAG(q7n::app::CameraPort);
Q7N_HOOK_BAG(q7n::app::ConfigPort);
Q7N_HOOK_BAG(q7n::app::LinePort);
Q7N_HOOK_BAG(q7n::app::MachinePort);
Q7N_HOOK_BAG(q7n::app::ReviewPort);
Q7N_HOOK_BAG(q7n::app::ServiceToolsPort);
Q7N_HOOK_BAG(q7n::app::StampEditorPort);
