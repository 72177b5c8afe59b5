// The Quartz drawing layer: drawing into QuickDraw ports and worlds through bitmap contexts,
// without the window toolkit, so that inspection and editor code draw headless.
#pragma once

#include "ui/quartz/picture_handles.h"
#include "ui/quartz/port_painter.h"
#include "ui/quartz/quartz_drawing.h"
#include "ui/quartz/quartz_text.h"
