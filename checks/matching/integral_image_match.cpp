#include "checks/matching/integral_image_match.h"

#include "platform/base/not_yet.h"

float IntegralImage_match(const vImage_Buffer*, const vImage_Buffer*, float) {
    Q7N_NOT_YET("IntegralImage_match");
    return 0;
}
