// The Quartz drawing layer: drawing into QuickDraw ports and worlds through bitmap contexts,
// without the window toolkit, so that inspection and editor code draw headless.
#pragma once

#include "imaging/quartz/picture_handles.h"
#include "imaging/quartz/port_painter.h"
#include "imaging/quartz/quartz_drawing.h"
#include "imaging/quartz/quartz_text.h"
