// The listeners of one moment that register with a lower layer while they exist or are open (a
// tool window that watches the judgements, a table that keeps the step pictures) and are told of
// it; with none registered nothing is called. Every call to a listener is counted as a call upward
// (countListenerCall, platform/system/hooks.h) under the name the teller gives.
//
// Registered, called and unregistered on one thread (the main thread for the windows').
#pragma once

#include <algorithm>
#include <vector>

#include "platform/system/hooks.h"

namespace q7n::hooks {

template <class Listener> class ListenerList {
public:
    // Registers a listener, once however often it is given, until it is taken off; null is ignored.
    void add(Listener* listener) {
        if (listener != nullptr && std::find(all_.begin(), all_.end(), listener) == all_.end())
            all_.push_back(listener);
    }
    void remove(Listener* listener) {
        all_.erase(std::remove(all_.begin(), all_.end(), listener), all_.end());
    }
    int size() const { return int(all_.size()); }

    // Tells every listener registered now (tell(listener) each); a listener may be taken off while
    // it is told.
    template <class Tell> void tellAll(const char* name, Tell tell) const {
        if (all_.empty()) return;
        const std::vector<Listener*> now = all_;
        for (Listener* listener : now) {
            countListenerCall(name);
            tell(*listener);
        }
    }
    // Asks the listeners in order until one answers true; false with none. A listener may be
    // taken off while it is asked.
    template <class Ask> bool anyAnswers(const char* name, Ask ask) const {
        if (all_.empty()) return false;
        const std::vector<Listener*> now = all_;
        for (Listener* listener : now) {
            countListenerCall(name);
            if (ask(*listener)) return true;
        }
        return false;
    }

private:
    std::vector<Listener*> all_;
};

} // namespace q7n::hooks
