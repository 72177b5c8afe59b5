// The matching subsystem's Qt widgets.
#pragma once

#include "checks/matching/panels/barcode_gray_panel.h"
#include "checks/matching/panels/focus_bar_widget.h"
#include "checks/matching/panels/ocr_format_sheets.h"
#include "checks/matching/panels/ocr_setting_panel.h"
#include "checks/matching/panels/ocr_text_input.h"
