#include "editor/globalview/map_sets.h"
