/*
 * Allocates the shared region, pattern and cursor on demand: each is made only while its pointer
 * is null, so calling myInitCarbon again keeps existing ones.
 */
#include "ui/drawing_state.h"

#include "platform/toolbox/memory.h"
#include "platform/toolbox/regions.h"

RgnHandle portVisiRgn = nullptr;
Pattern* portPattern = nullptr;
Cursor* portArrowCursor = nullptr;

void myInitCarbon() {
    if (portVisiRgn == nullptr) portVisiRgn = NewRgn();
    if (portPattern == nullptr) portPattern = reinterpret_cast<Pattern*>(NewPtrClear(sizeof(Pattern)));
    if (portArrowCursor == nullptr) portArrowCursor = reinterpret_cast<Cursor*>(NewPtrClear(sizeof(Cursor)));
}
