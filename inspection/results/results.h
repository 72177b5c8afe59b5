// The results of the inspection run as the operator and the review side see them: the result
// text of an object, the result boxes on the view and the result pictures sent for review.
#pragma once

#include "inspection/results/result_display.h"
#include "inspection/results/result_hooks.h"
#include "inspection/results/result_pictures.h"
#include "inspection/results/result_text.h"
