// NG review, side cameras and companion applications.
#pragma once

#include "review/message_port.h"
#include "review/review_windows.h"
#include "review/side_camera.h"
#include "review/side_camera_link.h"
#include "review/velkora_addin.h"
