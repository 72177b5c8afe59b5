// The change-picture entry points over the board view's full-automatic reposition panel.
#include "checks/matching/change_pic.h"

#include <cstddef>

#include "checks/matching/boardview_port.h"
#include "model/settings/prefers.h"
#include "model/settings/settings_hooks.h"

namespace {

// One setting: the position handed to the preference writer and the 32-bit value stored there.
struct Default {
    std::size_t at;
    SInt32 value;
};
// The change-picture settings a machine starts with.
constexpr Default kDefaults[] = {
    {kPrefChangePic0, 50}, {kPrefChangePic1, 50}, {kPrefChangePic2, 50}, {kPrefChangePic3, 200},
    {kPrefChangePic4, 90}, {kPrefChangePic5, 1},  {kPrefChangePic6, 0},  {kPrefChangePic7, 0},
    {kPrefChangePic8, 0},  {kPrefChangePic9, 0},
};

} // namespace

bool q7n::matching::gFullAutoRePosOpen = false;

void OpenCChangePicClass(short) {
    q7n::matching::boardViewPort().Open_FullAutoRePos();
}

// The nonzero code doubles as a truth value, so callers may compare it or just test it.
UInt32 GetCChangePicClass() {
    return q7n::matching::gFullAutoRePosOpen ? q7n::matching::kChangePicFullAutoRePos : 0;
}

UInt32 IsTRenewPositionAll() {
    return GetCChangePicClass();
}

UInt32 IsChangePicClass() {
    return 0;
}

void DrawProgress_FullAutoRePos(int done, int total, const char* message) {
    // A null message is passed on as an empty string, so the panel gets a valid pointer.
    q7n::matching::boardViewPort()._DrawProgress_FullAutoRePos(done, total, message ? message : "");
}

// Overwrites the ten settings unconditionally; values the user had chosen are lost.
void iniChangePicSys() {
    for (const Default& d : kDefaults) q7n::prefs::write<SInt32>(d.at, d.value);
}

// Until this has run, the settings hook does not lead to iniChangePicSys.
void q7n::matching::registerChangePicDefaults() {
    q7n::hooks::Hooks<q7n::model::SettingsHooks>::get().iniChangePicSys = [] { ::iniChangePicSys(); };
}
