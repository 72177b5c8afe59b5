// A camera object with the digital zoom in front for a test, at a level, so that the zoom the
// checks read and set (camera/digital_zoom.h) is the camera's own; the former camera and zoom
// state come back with it.
#pragma once

#include "camera/camera_kind.h"
#include "camera/digital_zoom.h"
#include "camera/vd_video.h"
#include "imaging/pixels/live_view_worlds.h"

namespace q7n::test {

class ZoomCamera {
public:
    explicit ZoomCamera(unsigned char level) : front_(gVideo), zoom_(gNowDZoom2) {
        video_.setDZoomAvailable(true);
        gVideo = &video_;
        q7n::camera::DZoom2(level);
    }
    ~ZoomCamera() {
        gVideo = front_;
        gNowDZoom2 = zoom_;
    }
    ZoomCamera(const ZoomCamera&) = delete;
    ZoomCamera& operator=(const ZoomCamera&) = delete;
    short level() { return video_.getNowDZoom2(); }

private:
    VDVideo video_;
    VDVideo* front_;
    SInt16 zoom_;
};

} // namespace q7n::test
