// Printing, reports and service tools.
#pragma once

#include "service/print_manager.h"
#include "service/print_record.h"
#include "service/print_session.h"
#include "service/qt_printing.h"
