/*
 * Fills hook slots owned by lower layers with the machine's functions, so the files, settings,
 * object-edit and paint code reach the controller without including its headers. Each slot gets a
 * small lambda that calls or reads when the slot is used, not when it is registered. An answer
 * therefore follows later changes, and registration itself does not touch the controller.
 */
#include "machine/machine_registration.h"

#include <string>
#include <string_view>

#include "files/file_hooks.h"
#include "imaging/fill/solder_paint.h"
#include "machine/aging_test.h"
#include "machine/board_parameters.h"
#include "machine/command_channel.h"
#include "machine/controller_events.h"
#include "machine/controller_flags.h"
#include "machine/controller_identity.h"
#include "machine/doors_signals.h"
#include "machine/linear_encoder.h"
#include "machine/loader_channel.h"
#include "machine/loader_sequencer.h"
#include "machine/loader_width.h"
#include "machine/machine_hooks.h"
#include "machine/modem_line.h"
#include "machine/pcb_sensor.h"
#include "machine/side_white_led.h"
#include "machine/stage_moves.h"
#include "model/objects/edit_hooks.h"
#include "model/settings/settings_hooks.h"

namespace q7n::machine {

void registerServices() {
    auto& files = hooks::Hooks<files::MachineFileHooks>::get();
    files.inlineLoaderType = [] { return GetVelkoraInlineType(); };
    // Read on each call, so a controller type set after registration is still reported correctly.
    files.controllerType = [] { return gContType; };
    auto& settings = hooks::Hooks<model::SettingsHooks>::get();
    settings.readMMCBMoveLimit = [](short axis) { return readMMCBMoveLimit(axis); };
    settings.initVelkoraInlineParam = [] { InitVelkoraInlineParam(); };
    // Sets the same 0 or 1 flag that the board panel's okJob sets.
    settings.setAllowTeliScreenOver = [](bool allow) { gAllowTeliScreenOver = allow ? 1 : 0; };
    settings.agingPaneEndianConvert = [](Handle record) { return AgingPaneENDIAN_Convert(record); };

    auto& edit = hooks::Hooks<model::ObjectEditHooks>::get();
    edit.moveStage = [](long x, long y) { return Aptp(x, y); };
    // The paint pattern's view paints the components placed where the stage stands; the undo of a
    // stage move remembers it.
    hooks::Hooks<imaging::SolderPaintHooks>::get().stagePosition = [] { return getRealPos(); };
}

} // namespace q7n::machine
