// Two open states of the review side that the run, the board view, the message hub and the
// application read again and again: whether the overlay window application is open, and whether
// the NG list view is shown. They change only when those open and close, so they are values here,
// read plainly.
//
// Writers: the overlay window's link (opening and closing the application, and the application's
// 'open' message) writes gOpenedOverLayWinQ7N; the NG list view writes gNGListViewShown as it
// shows and hides. Neither is built yet: until they are, both stay false, the answer of a machine
// without them. Main thread only.
#pragma once

namespace q7n::review {

extern bool gOpenedOverLayWinQ7N;
extern bool gNGListViewShown;

} // namespace q7n::review
