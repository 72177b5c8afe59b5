#include "platform/cocoa/notification_center.h"

#include <algorithm>
#include <utility>

namespace q7n::cocoa {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(std::string name, Observer observer) {
    const Token token = next_++;
    observers_.push_back({token, std::move(name), std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::erase_if(observers_, [token](const Entry& e) { return e.token == token; });
}

bool NotificationCenter::registered(Token token) const {
    return std::any_of(observers_.begin(), observers_.end(),
                       [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::post(std::string_view name, const plist::Value& userInfo) {
    // The observers of this moment: one added by an observer waits for the next post. Each keeps
    // its callable alive even when it is removed while it runs.
    std::vector<std::pair<Token, std::shared_ptr<Observer>>> now;
    for (const Entry& e : observers_)
        if (e.name == name) now.emplace_back(e.token, e.observer);
    for (const auto& [token, observer] : now)
        if (registered(token)) (*observer)(userInfo);
}

std::size_t NotificationCenter::observerCount(std::string_view name) const {
    return std::size_t(std::count_if(observers_.begin(), observers_.end(),
                                     [name](const Entry& e) { return e.name == name; }));
}

} // namespace q7n::cocoa
