// The demo board's inspection program, made as an operator would teach it on the nominal board and
// written in the system's own program format through the program save.
//
// What it holds: side A with the two fiducial markers first (the master and the second marker
// object, each with its block marker record) and then one RECT or OVAL object per part. Each is
// made as the system makes a new object, so it judges with the machine's settings (the preference
// record's cell size, the configured pass mark, the machine's colour tolerances); the operator
// gives a part its camera field as move point, a frame of its body plus a margin in view
// coordinates, its search range, its name and number, and one reference picture cut from the
// nominal board's view of its field; the marker table's side-A pair taught on the nominal board; the
// configuration table of a desktop machine (no in-line conveyor, no up-down camera, no DOAL, no marking
// unit), high-speed mode as asked.
#pragma once

#include <array>
#include <filesystem>

#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

#include "sim/demo/demo_board.h"

namespace q7n::sim::demo {

struct ProgramOptions {
    bool highSpeed = false;   // pipelined moves (the configuration's high-speed mode)
    bool hideMarkers = false; // both marker objects hidden: no position aid
};

// Replaces the program in memory (every side, the marker table, the configuration table) by the
// demo program taught on `nominal` (the BoardForm::Nominal picture). False when memory ran short.
bool buildDemoProgram(const DemoBoard& board, const cv::Mat& nominal, ProgramOptions options);

// The steps every demo board's program is taught in: the program in memory emptied (every side,
// the marker table) and the desktop machine's configuration table, high-speed mode as asked; the
// two fiducial markers taught on side A first (the marker table's pair and the marker objects
// FM1 and FM2, hidden as asked; with `dark` each is found as a dark mark by its grey level,
// not by the colour match: a tinned mark under ring lights alone shows darker than the mask; false when
// memory ran short); after the parts, the objects' previous places and centres as a save after teaching holds
// them.
void beginDemoProgram(bool highSpeed);
bool teachDemoMarkers(const DemoOptics& optics, const std::array<DemoMarker, 2>& markers, bool hidden,
                      bool dark = false);
void endDemoProgram();

// The demo machine's settings in the preference record (gPreH): the camera's resolution and the
// stage's travel; the judgement keeps a new machine's settings.
void applyDemoPreferences(const DemoBoard& board);

// Writes the program in memory to `file` through the program save; true when the file was
// written completely. The preference record must exist (gPreH).
bool saveDemoProgram(const std::filesystem::path& file);

// Writes BGR pixels into a 16-bit world from its top-left, as 1-5-5-5 big-endian words.
void putBgrPixels(GWorldPtr world, const cv::Mat& bgr);

// A 16-bit world over the view rectangle holding a view (DemoOptics::view), as the camera's live
// world holds a field; the caller disposes of it. Null when memory ran short.
GWorldPtr viewWorld(const DemoOptics& optics, const cv::Mat& view);

// The frame of a part's object in view coordinates, and the search window of a marker.
Rect partFrame(const DemoBoard& board, const DemoPart& part);
Rect markerWindow(const DemoBoard& board);
Rect markerWindow(const DemoOptics& optics);

} // namespace q7n::sim::demo
