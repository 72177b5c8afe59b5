#include "ui/window.h"

Boolean gClassDeleted = 0;

namespace q7n::ui {

CWindow::CWindow() = default;

CWindow::CWindow(short) : CWindow() {}

CWindow::~CWindow() {
    fWindow = nullptr;
    fPort = nullptr;
    fKeyFocus = 0;
}

void CWindow::Activate(EventRecord&) {
    fInactive = 0;
}
void CWindow::Deactivate(EventRecord&) {
    fInactive = 1;
}
void CWindow::Resume(EventRecord&) {
    fInactive = 0;
}
void CWindow::Suspend(EventRecord&) {
    fInactive = 1;
}
void CWindow::Update(EventRecord&) {
    Draw();
}
void CWindow::Draw() {}
void CWindow::Resize(short, short) {}
void CWindow::HandleZoom(short) {}
void CWindow::HandleClick(EventRecord&) {}
void CWindow::AdjustMenus() {}
void CWindow::HandleMenuSelection(short, short) {}
void CWindow::Idle() {}
Boolean CWindow::HandleKeyDown(EventRecord&) {
    return false;
}
void CWindow::HandleMouseDown(EventRecord&) {}
void CWindow::HandlePlayer(EventRecord&) {}
Boolean CWindow::HandleContent(EventRecord&) {
    return false;
}
void CWindow::HandleOffsetHelp() {}
MenuRef CWindow::GetMyMenu() {
    return nullptr;
}

} // namespace q7n::ui
