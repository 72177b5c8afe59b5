// The matching subsystem's Qt widgets.
#pragma once

#include "checks/matching/panels/barcode_gray_panel.h"
#include "checks/matching/panels/focus_bar_widget.h"
