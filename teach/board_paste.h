// The whole-board automatic paste: one stamp searched over the side's full-size board image, read
// from its working file two camera fields high at a time and searched in windows two fields wide;
// every find becomes a new object with its own move point, centred in the camera frame. Objects
// already on the board and those placed earlier in the run are painted out before each window is
// searched, so that a part seen in two overlapping windows is placed once.
//
// Threads: the run is made on the automatic-paste window's worker thread while the main idle step
// is held off; the messages, the cancel check and the live-view step of each window are posted to
// the main run loop. The working file is read with pread, only the rows of one strip at a time.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "imaging/vimage/vimage.h"
#include "model/objects/obj_record.h"
#include "platform/geometry/geometry_types.h"

namespace q7n::teach {

// Results of the whole-board paste besides the number placed.
inline constexpr long kBoardPasteFeatureless = -1;
inline constexpr long kBoardPasteMismatch = -2;
inline constexpr long kBoardPasteCanceled = -10;

// The messages of a whole-board image that cannot be used (keys of the localised strings).
inline constexpr const char* kBoardImageOtherProgram =
    "There is not a whole view image to use for placement.\rThis processing stopped it.";
inline constexpr const char* kBoardImageOtherLayout =
    "The data of the picture to refer to have a difference,\rThis processing stopped it.";

// One whole-board run of one stamp.
class BoardPaste {
public:
    // The run: the number placed, or one of the results above.
    long Open_AutomaticPaste_thread(OBJ** stamp, const vImage_Buffer& picture);
    // Strip n of the side's working file: 1 with the strip (its pixels are the caller's to free),
    // 0 when there is nothing (more) to read, -2 after a message. realRect gets the whole image's
    // stage rectangle (left and top the stage maximum), width and height its size in pixels.
    int get_SIDE_GV_IMAGE(LongRect* realRect, vImage_Buffer* strip, long* width, long* height, long n);

    // Set by the main thread when it finds the cancel asked, read by the run after each window; the
    // check posted for a window may run after the run has ended, so it holds the flag with it.
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
    // Shift and Control held as that check last saw them: every find is then placed.
    std::shared_ptr<std::atomic<bool>> keysHeld = std::make_shared<std::atomic<bool>>(false);

private:
    LongRect lr_{}; // left and top: the global view's reference point, from strip 0 on
};

// The whole-board paste of a stamp: the number placed, -1 when its picture is featureless, -2 when
// the whole-board image cannot be used (after the message), -10 when cancelled.
long AutomaticPasteObj_ByGV(OBJ** stamp);

// The working file's path of the current side; empty when the folder cannot be reached.
std::string boardImagePath();

} // namespace q7n::teach
