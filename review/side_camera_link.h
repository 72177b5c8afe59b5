// The system's side of the side-camera review application "VuDodiZ" and the USB camera viewer
// "zUZUZedEzuror", both started from the resources: the sends to the review application's port,
// the launchers, and the readers of the review application's settings. Main thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/base/mac_types.h"
#include "platform/system/property_list.h"

// The side-camera error word; the review launchers clear it.
extern int hs_err;

// Sends to the review application's port; a failure is written to the debug log. The status of
// the send (platform/system/message_port_client.h).
SInt16 HS_MessageSend_Command(UInt32 command);
SInt16 HS_MessageSend_Data(UInt32 command, const void* bytes, std::size_t length);
// Waits for the reply (5 s), which is dropped.
SInt16 HS_MessageSend_Data_wait(UInt32 command, const void* bytes, std::size_t length);
// Waits for the reply (30 s), which goes to reply.
SInt16 HS_MessageSend_Data_Recwait(UInt32 command, const void* bytes, std::size_t length,
                                   std::vector<std::uint8_t>* reply);

// Start the review application ("-s -c 8", again with "-r") or the viewer ("-s") when its program
// is in the resources; true when it started. Each then lets the run loop go on for 30 ticks.
Boolean HS_launchReviewCo();
Boolean HS_relaunchReviewCo();
Boolean HS_launchViewerCo();

// The review application's camera positions: {"positionDataArray": the PositionDataSetup entry of
// each camera 0 to 7 by its location}; none (with a debug-log line) when the settings lack a camera
// or a position.
std::optional<q7n::plist::Dict> Review_makeReviewPrefInfo();
// Removes the review application's debug folder named in its server settings.
Boolean HS_RemoveVudodiZebugFolder();
// The camera type of the preference list into text (capacity bytes with its zero); false when it
// has none.
Boolean hs_readCameraTypeFromPref(char* text, std::size_t capacity);
void hs_writeCameraTypeToPref(const char* text);
