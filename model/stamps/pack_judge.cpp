// placeholder
#include "model/stamps/pack_judge.h"
