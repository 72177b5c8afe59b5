#include "editor/globalview/virtual_camera.h"
