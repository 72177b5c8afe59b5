#include "checks/led/led_parts.h"

float checkTerminal_valueCopy[q7n::led::kLedTerminalCopyCount] = {};
int32_t checkTerminal_NGCopy[q7n::led::kLedTerminalCopyCount] = {};
vImage_Buffer topLegImage{nullptr, 0, 0, 0};
vImage_Buffer bottomLegImage{nullptr, 0, 0, 0};
float topLeg_values[10] = {};
float bottomLeg_values[10] = {};
