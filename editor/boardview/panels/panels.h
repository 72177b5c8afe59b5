// The board view's windows and dialogs.
#pragma once

#include "editor/boardview/panels/boardview_panels_registration.h"
