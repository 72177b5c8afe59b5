// LED package inspection and lot control: the picture primitives and masks of the LED check, the
// package check with its bubble detection and settings, the terminal limits and measurements, the
// side's reference of stored pictures and the horizontal-LED bubble check, the stored-picture
// review and the live preview's steps of the LED check window, and the lot control's
// stores, board count, lot end and waiting time.
#pragma once

#include "checks/led/bubble_check_draw.h"
#include "checks/led/dust_masks.h"
#include "checks/led/led_batch.h"
#include "checks/led/led_bubbles.h"
#include "checks/led/led_check.h"
#include "checks/led/led_dust.h"
#include "checks/led/led_horizontal.h"
#include "checks/led/led_image.h"
#include "checks/led/led_orientation.h"
#include "checks/led/led_parts.h"
#include "checks/led/led_pixels.h"
#include "checks/led/led_port.h"
#include "checks/led/led_preview.h"
#include "checks/led/led_reference.h"
#include "checks/led/led_registration.h"
#include "checks/led/led_review.h"
#include "checks/led/led_settings.h"
#include "checks/led/led_terminal.h"
#include "checks/led/led_terminal_table.h"
#include "checks/led/lot_control.h"
#include "checks/led/lot_hooks.h"
#include "checks/led/lot_preference.h"
