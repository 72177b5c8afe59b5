// What leaves the global view for the printouts and the review side: the picture's place on a
// printed page, the picture sent once per board and side, the JPEG message with the board extent,
// and a map excerpt with one object marked.
//
// The sent flags belong to the board: set by SendGlobalPicture per side, cleared when a picture is
// made or reset (RestSentGlobal, display_flow.h). Main thread only.
#pragma once

#include "editor/globalview/global_view_window.h"
#include "files/program_records.h"
#include "model/objects/obj_record.h"
#include "platform/base/mac_types.h"
#include "platform/toolbox/quickdraw_types.h"

// Whether side A's (B's) picture went to the review side for the board shown.
extern Boolean sentGlobalPictureA;
extern Boolean sentGlobalPictureB;

namespace q7n::globalview {

// The printed page: the page inset by 20·k, the header's pen 12·k below the page's top, its text
// 10·k, the picture fitted below the header keeping its proportions, its top at the inset top.
struct GlobalViewPage {
    Rect inset{};   // the page less the margins, its top below the header
    Point header{}; // where the header is printed
    short textSize = 0;
    Rect picture{}; // where the picture lies on the page
};
// The page for a picture of the bounds (k printer pixels per screen pixel).
GlobalViewPage globalViewPage(const Rect& pictureBounds, const Rect& page, long k);
// Prints the page header of the layout in the current port: the pen at its place, its text size.
void printGlobalViewHeader(const GlobalViewPage& layout);

} // namespace q7n::globalview

// The rectangle the current side's picture takes on the page as the printout places it: 1; 0 and
// (0, 0, 0, 0) without a picture.
short getGlobalViewPrintRect(Rect* r, Rect* page, long k);
// Sends the picture of v to the review side once per board and side: mirrored as the user asked for
// the pop-up pictures, sent as kind 6, mirrored back. Nothing without a picture or when the side's
// picture was sent already.
void SendGlobalPicture(GlobalView* v);
// The JPEG message of the current side's picture with the board extent it covers (stepX · columns
// by stepY · rows); the review link's answer.
short SendGlobalView(char* data, long len, char* buf);
