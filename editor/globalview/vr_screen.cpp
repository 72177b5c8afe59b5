#include "editor/globalview/vr_screen.h"
