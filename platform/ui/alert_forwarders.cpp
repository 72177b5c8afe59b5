/*
 * Maps the older overloads onto the doError2, doNote2 and doCaution functions, whose choice
 * decides what an empty button title means. The forms with a filter hold a FilterScope while the
 * alert runs, and during that time ALRTs::tick lets the remote escape and return keys answer it.
 */
#include "platform/ui/alert_forwarders.h"

#include "platform/ui/alert_services.h"

namespace {

q7n::ui::AlertServices& forwarderServices() {
    return q7n::hooks::Hooks<q7n::ui::AlertServices>::get();
}

// Sets the filter for the life of the object and clears it again, whatever the alert answered.
class FilterScope {
public:
    explicit FilterScope(AlertModalFilterProcPtr filter) { setModalFilterProcPtr_vuzo(filter); }
    ~FilterScope() { setModalFilterProcPtr_vuzo(nullptr); }
    FilterScope(const FilterScope&) = delete;
    FilterScope& operator=(const FilterScope&) = delete;
};

void* forwarderFilterPointer(AlertModalFilterProcPtr filter) {
    return reinterpret_cast<void*>(filter);
}

} // namespace

void ErrorX(ConstStr255Param message) {
    doError2_vuzo(message);
}

void ErrorX(ConstStr255Param message, AlertModalFilterProcPtr filter) {
    FilterScope scope(filter);
    doError2_vuzo(message);
}

// Runs as a warning, not a critical alert, so the machine is not paused. The null fills the second
// message slot, which puts text1 and text2 in the button slots.
short ErrorX(ConstStr255Param message, ConstStr255Param text1, ConstStr255Param text2) {
    return doCaution2_vuzo(message, nullptr, text1, text2);
}

short CautionX(ConstStr255Param message) {
    return doCaution2_vuzo(message, nullptr, nullptr, nullptr);
}

short CautionXonlyOK(ConstStr255Param message) {
    return CautionX(message);
}

short CautionX(ConstStr255Param message, AlertModalFilterProcPtr filter) {
    if (filter) forwarderServices().send2MyServer(forwarderFilterPointer(filter), message);
    short result;
    {
        FilterScope scope(filter);
        result = doCaution2_vuzo(message, nullptr, nullptr, nullptr);
        // Closes the prompt while the filter is still set; the scope clears it after this line.
        if (filter) forwarderServices().closeCommand2MyServer(forwarderFilterPointer(filter));
    }
    return result;
}

short CautionX(ConstStr255Param message, ConstStr255Param text1, ConstStr255Param text2) {
    return doCaution3_vuzo(message, text1, text2, nullptr);
}

// Goes to doCaution4_vuzo, where an empty text2 shows no second button instead of the default
// title.
short CautionX_hasSerialFilter(ConstStr255Param message, ConstStr255Param text1, ConstStr255Param text2) {
    return doCaution4_vuzo(message, text1, text2, nullptr);
}

short CautionX(ConstStr255Param message, ConstStr255Param text1, ConstStr255Param text2,
               ConstStr255Param text3) {
    return doCaution3_vuzo(message, text1, text2, text3);
}

// The 1 is fixed: an empty message shows no note and still returns it.
short NoteX(ConstStr255Param message) {
    doNote2_vuzo(message);
    return 1;
}

short NoteX(ConstStr255Param message, ConstStr255Param text1, ConstStr255Param text2,
            ConstStr255Param text3) {
    return doCaution3_vuzo(message, text1, text2, text3);
}

short PlainAlertX(ConstStr255Param message, ConstStr255Param text1, ConstStr255Param text2,
                  ConstStr255Param text3) {
    return doCaution3_vuzo(message, text1, text2, text3);
}
