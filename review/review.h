// NG review, side cameras and companion applications.
#pragma once

#include "review/message_port.h"
