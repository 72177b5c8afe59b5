// LED package inspection and lot control: the lot control's stores, board count, lot end and
// waiting time.
#pragma once

#include "checks/led/lot_control.h"
#include "checks/led/lot_hooks.h"
#include "checks/led/lot_preference.h"
