// Printing, reports and service tools.
#pragma once

#include "service/print_session.h"
#include "service/qt_printing.h"
