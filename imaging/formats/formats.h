// Image formats: PNG pictures inside picture handles.
#pragma once

#include "imaging/formats/png_pictures.h"
