// NG review, side cameras and companion applications.
#pragma once

#include "review/message_port.h"
#include "review/review_windows.h"
#include "review/velkora_addin.h"
