// Printing, reports and service tools.
#pragma once

#include "service/qt_printing.h"
