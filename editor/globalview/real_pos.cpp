#include "editor/globalview/real_pos.h"
