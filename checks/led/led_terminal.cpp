#include "checks/led/led_terminal.h"

int32_t _LimitChangedCount = 0;
