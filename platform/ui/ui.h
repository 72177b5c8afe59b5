// The platform's user-interface pieces below the window toolkit: the alert calls and their
// presentation interface, the large error window and the sounds, the cell list, the table cell
// model, the slide bar, the older progress window and the text and default-button state of
// controls, and the command buttons of the main window as the layers below it meet them.
#pragma once

#include "platform/ui/alert_forwarders.h"
#include "platform/ui/alert_panels.h"
#include "platform/ui/alert_presenter.h"
#include "platform/ui/alert_services.h"
#include "platform/ui/alerts.h"
#include "platform/ui/big_error_window.h"
#include "platform/ui/cell_list.h"
#include "platform/ui/click_counting.h"
#include "platform/ui/command_buttons.h"
#include "platform/ui/control_texts.h"
#include "platform/ui/control_utilities.h"
#include "platform/ui/dialog_items.h"
#include "platform/ui/keyboard_mouse.h"
#include "platform/ui/line_peers.h"
#include "platform/ui/progress_bar.h"
#include "platform/ui/save_files.h"
#include "platform/ui/slide_bar.h"
#include "platform/ui/sounds.h"
#include "platform/ui/xy_list.h"
