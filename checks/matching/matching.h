// Pattern matching, recognition and OCR: the image toolkit on vImage buffers and the vision-library
// wrappers.
#pragma once

#include "checks/matching/buffer_bridge.h"
#include "checks/matching/buffer_copies.h"
#include "checks/matching/color_emphasis.h"
#include "checks/matching/crack_detection.h"
#include "checks/matching/doal_red.h"
#include "checks/matching/fills_lbp.h"
#include "checks/matching/filters.h"
#include "checks/matching/find_pic.h"
#include "checks/matching/focus_view.h"
#include "checks/matching/ic_image_ops.h"
#include "checks/matching/integral_image_match.h"
#include "checks/matching/intensity_profiles.h"
#include "checks/matching/open_cv_utility.h"
#include "checks/matching/point_ops.h"
#include "checks/matching/pool_jobs.h"
#include "checks/matching/segment.h"
#include "checks/matching/shade_wrap.h"
#include "checks/matching/shape_class.h"
#include "checks/matching/shape_profile_search.h"
#include "checks/matching/template_diff.h"
