// The toolkit's Qt panels: the panel base class, the input panels and the custom buttons,
// scrollers, sliders and tab view, the widgets of the small controls, the newer views' paths on
// widgets, the localisation of view trees, the newer windows' geometry in QuickDraw terms, the
// overlays and trackers, the open and save panels and the frame colour window.
#pragma once

#include "camera/rgb_led_model.h"
#include "ui/panels/bezier_path_qt.h"
#include "ui/panels/button_tints.h"
#include "ui/panels/config_port.h"
#include "ui/panels/custom_sliders.h"
#include "ui/panels/frame_colour_window.h"
#include "ui/panels/image_debug_window.h"
#include "ui/panels/input_panels.h"
#include "ui/panels/mix_check_box.h"
#include "ui/panels/modal_window.h"
#include "ui/panels/my_ditl.h"
#include "ui/panels/ns_window_geometry.h"
#include "ui/panels/open_save_panels.h"
#include "ui/panels/overlay_window.h"
#include "ui/panels/panel_pieces.h"
#include "ui/panels/path_editor.h"
#include "ui/panels/picture_cursors.h"
#include "ui/panels/rgb_led_window.h"
#include "ui/panels/scrollers.h"
#include "ui/panels/small_control_widgets.h"
#include "ui/panels/tab_view.h"
#include "ui/panels/tm_utility.h"
#include "ui/panels/toggle_button.h"
#include "ui/panels/window_frames.h"
#include "ui/panels/world_picture.h"
