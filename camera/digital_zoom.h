// The digital-zoom front end over the camera object: the level the front camera reports (kept in
// gNowDZoom2 too, where the frame-to-board copy reads it) and setting it. Only level 1 is zoomed;
// -1 means no open camera object.
#pragma once

namespace q7n::camera {

short getNowDZoom2();
short DZoom2(unsigned char level);

} // namespace q7n::camera
