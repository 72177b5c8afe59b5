// The registry of hook bags: which slots each bag has, for the start-up list of unset slots.
#include "platform/system/hooks.h"

#include <mutex>

namespace q7n::hooks {
namespace {

struct Bag {
    const char* name;
    std::vector<const SlotBase*> slots;
};

std::mutex& registryMutex() {
    static std::mutex mu;
    return mu;
}

std::vector<Bag>& registry() {
    static std::vector<Bag> bags;
    return bags;
}

thread_local Bag* tCollecting = nullptr;

} // namespace

SlotBase::SlotBase(const char* name) : name_(name) {
    if (tCollecting) tCollecting->slots.push_back(this);
}

namespace detail {

Collecting::Collecting(const char* bag) {
    tCollecting = new Bag{bag, {}};
}

Collecting::~Collecting() {
    std::lock_guard lock(registryMutex());
    registry().push_back(std::move(*tCollecting));
    delete tCollecting;
    tCollecting = nullptr;
}

} // namespace detail

std::vector<std::string> unsetHookSlots() {
    std::lock_guard lock(registryMutex());
    std::vector<std::string> out;
    for (const Bag& bag : registry())
        for (const SlotBase* slot : bag.slots)
            if (!slot->isSet()) out.push_back(std::string(bag.name) + "." + slot->name());
    return out;
}

} // namespace q7n::hooks
