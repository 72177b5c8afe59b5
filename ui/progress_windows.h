// The window toolkit's progress windows: the older progress window (platform/ui/progress_bar.h)
// and the MyProgressWindow models with the side-camera wait window (platform/cocoa/
// progress_window.h), each shown as a small Qt window that follows its model. Registered with the
// toolkit at start-up (registerQtProgressWindows); main thread only.
//
// The wait text asks for "HiraKakuProN-W6"; where that face is not installed a CJK face of the
// Noto family (Debian's fonts-noto-cjk) is used, else the toolkit's default face.
#pragma once

#include <string>

class MyProgressWindow;

namespace q7n::ui {

void registerQtProgressWindows();
void unregisterQtProgressWindows();

// The family that shows a face name: the face itself when installed, else the first installed
// CJK fallback, else the default family.
std::string progressFontFamily(const std::string& face);

} // namespace q7n::ui
