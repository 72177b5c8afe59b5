// The image cache and what it keeps in step with the computer.
#pragma once

#include "imaging/cache/cache_world.h"
#include "imaging/cache/sleep_queue.h"
