// The one notification centre of the program: windows and sheets post a named notification with
// property-list user information, and whoever observes that name is called with it in the order
// the observers were added.
//
// Rules that hold during a post:
//  - an observer removed while the post runs (by the observer itself or another) is not called
//    afterwards in that post;
//  - an observer added while the post runs is first called by the next post;
//  - a post from inside an observer runs to its end before the outer post goes on.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/property_list.h"

namespace q7n::cocoa {

class NotificationCenter {
public:
    using Token = std::uint64_t;
    using Observer = std::function<void(const plist::Value& userInfo)>;

    static NotificationCenter& defaultCenter();

    // A token for removeObserver (never 0).
    Token addObserver(std::string name, Observer observer);
    // Unknown tokens and 0 do nothing.
    void removeObserver(Token token);
    void post(std::string_view name, const plist::Value& userInfo = plist::Value());
    // How many observers the name has now.
    std::size_t observerCount(std::string_view name) const;

private:
    struct Entry {
        Token token;
        std::string name;
        // Shared with a post that runs, which calls it only while it is still registered.
        std::shared_ptr<Observer> observer;
    };
    bool registered(Token token) const;

    std::vector<Entry> observers_;
    Token next_ = 1;
};

} // namespace q7n::cocoa
