// NG review, side cameras and companion applications.
#pragma once

#include "review/message_port.h"
#include "review/velkora_addin.h"
