#include "ui/quartz/quartz_drawing.h"
