#include "ui/quartz/port_painter.h"
