// The tool windows that watch the judgements: the filter editor's stamp debugger collects the
// picture of each object the run judges and, while it tries a stamp, has the checks judge its
// pictures instead of the board's. Such a window registers here while it watches and unregisters
// when it stops; the checks and the run tell the registered ones. With none registered nothing is
// called: a run without such a window open pays nothing per object.
//
// Registered, called and unregistered on the main thread (the windows' and the run's).
#pragma once

#include "model/objects/obj_record.h"
#include "platform/toolbox/quickdraw_types.h"

namespace q7n::inspection {

class JudgementWatcher {
public:
    virtual ~JudgementWatcher() = default;
    // A stamp is being tried in the window: no score text, no result frame, no judging ahead.
    virtual bool debuggingStamp() = 0;
    // After each object's judgement, with the world it was judged in and the judged rectangle; at
    // the end of a board with the head object and no world.
    virtual void judged(OBJ** obj, GWorldPtr world, Rect rect) = 0;
};

// Registers a watcher (once however often it is given) until it is taken off again.
void watchJudgements(JudgementWatcher* watcher);
void stopWatchingJudgements(JudgementWatcher* watcher);
// How many windows watch now.
int judgementWatcherCount();

// Whether a registered window tries a stamp; false with none registered.
bool debuggingStamp();
// Tells every registered window of a judged object (or of the board's end); nothing with none.
void tellJudged(OBJ** obj, GWorldPtr world, Rect rect);

} // namespace q7n::inspection
