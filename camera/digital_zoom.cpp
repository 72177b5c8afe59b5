#include "camera/digital_zoom.h"

#include "camera/camera_kind.h"
#include "camera/camera_worlds.h"
#include "camera/vd_video.h"

namespace q7n::camera {

// The answer is kept in gNowDZoom2 too: the frame-to-board copy reads it there, so a zoom set
// here shows in the next grab.
short getNowDZoom2() {
    VDVideo* video = GetFrontWindowVideoClass();
    const short level = video ? short(video->getNowDZoom2()) : short(-1);
    setDigitalZoom(level);
    return level;
}

short DZoom2(unsigned char level) {
    VDVideo* video = GetFrontWindowVideoClass();
    if (!video) return -1;
    video->DZoom2(level);
    return getNowDZoom2();
}

} // namespace q7n::camera
