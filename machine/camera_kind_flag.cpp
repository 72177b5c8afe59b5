#include "machine/camera_kind_flag.h"

UInt8 isFWVideo = 0;
