// Object pictures, the colour keeper and the calibration-interval texts.
#include "checks/measure/object_picture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "camera/doal_worlds.h"
#include "files/stamp_reference_pictures.h"
#include "imaging/quartz/picture_handles.h"
#include "inspection/object_picture.h"
#include "platform/qd/cg_context.h"
#include "platform/qd/pictures.h"
#include "platform/toolbox/memory.h"
#include "platform/toolbox/quickdraw.h"

namespace {

// The picture at index, the stamp's when the object has none of its own; null when the index is
// not below the count.
PicHandle pictureAt(OBJ** obj, short index) {
    if (!obj || !*obj || index < 0 || index >= (**obj).picNum) return nullptr;
    return get_copyobjPic(obj, index);
}

} // namespace

short RegistObjectPicture(OBJ** obj, UInt8 kind) {
    if (!obj || !*obj) return 0;
    const UInt8 fullResolution = ((**obj).flags & kObjFlagZoomed) ? 1 : 0;
    GWorldPtr world = GetTargetWorld(0, fullResolution);
    // The world is already chosen at this point, so the borrowed kind affects only the capture
    // itself. Without putting the old value back, the object would keep the capture's lighting
    // kind.
    const UInt8 kept = (**obj).worldNo;
    (**obj).worldNo = kind;
    GetObjectPicture(world, obj);
    (**obj).worldNo = kept;
    return 0;
}

short CopyObjPicToImage(OBJ** obj, short index, vyr::VImageWrap& image) {
    PicHandle picture = pictureAt(obj, index);
    if (!picture) return 0;
    CGContextRef context = image.CreateContext();
    if (!context) return 0;
    short drawn = 0;
    // When no image can be made from the picture, drawn stays 0 and control still reaches the
    // release of the context.
    if (CGImageRef picImage = PicHandle2CGImage(picture)) {
        // The rectangle is the image's own size, so a picture of other proportions is stretched,
        // not cropped.
        CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(image.image.width), CGFloat(image.image.height)),
                           picImage);
        CGImageRelease(picImage);
        drawn = 1;
    }
    CGContextRelease(context);
    return drawn;
}

short ObjPicIsNGPicture(OBJ** obj, short index) {
    return isNGSamplePic(pictureAt(obj, index)) ? 1 : 0;
}

CBackupColor::CBackupColor() : color_{} {
    GetForeColor(&color_);
}

CBackupColor::~CBackupColor() {
    // The colour goes to the port that is current now, so the scope must end with the same port
    // set as when it began.
    RGBForeColor(&color_);
}

namespace q7n::measure {

std::string calibTimeString(double seconds) {
    const double minutes = seconds / 60.0;
    char text[64];
    // Two significant digits would need an exponent from 99.5 minutes on (and below 0.0001).
    if (!std::isfinite(minutes) || std::fabs(minutes) < 0.0001)
        std::snprintf(text, sizeof(text), "0");
    else if (std::fabs(minutes) >= 99.5)
        std::snprintf(text, sizeof(text), "%.0f", minutes);
    else
        std::snprintf(text, sizeof(text), "%.2g", minutes);
    return text;
}

double calibTimeSeconds(std::string_view text) {
    // strtod needs a terminating null, which a string_view does not promise, hence the copy.
    const std::string s(text);
    const double minutes = std::strtod(s.c_str(), nullptr);
    return std::isfinite(minutes) ? minutes * 60.0 : 0.0;
}

} // namespace q7n::measure
