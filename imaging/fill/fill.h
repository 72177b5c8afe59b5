// Fills, labelling and blocks of two-tone images, and colour markers.
#pragma once

#include "imaging/fill/block_finding.h"
#include "imaging/fill/colour_markers.h"
#include "imaging/fill/two_tone.h"
