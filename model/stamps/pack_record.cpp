// placeholder
#include "model/stamps/pack_record.h"
