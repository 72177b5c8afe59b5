#include "platform/toolbox/text_edit.h"

#include "platform/base/not_yet.h"

void xTEActivate(TEHandle) {
    Q7N_NOT_YET("xTEActivate");
}

void xTEAutoView(Boolean, TEHandle) {
    Q7N_NOT_YET("xTEAutoView");
}

void xTECalText(TEHandle) {
    Q7N_NOT_YET("xTECalText");
}

void xTEClick(Point, Boolean, TEHandle) {
    Q7N_NOT_YET("xTEClick");
}

void xTECut(TEHandle) {
    Q7N_NOT_YET("xTECut");
}

void xTECopy(TEHandle) {
    Q7N_NOT_YET("xTECopy");
}

void xTEDeactivate(TEHandle) {
    Q7N_NOT_YET("xTEDeactivate");
}

void xTEDispose(TEHandle) {
    Q7N_NOT_YET("xTEDispose");
}

short xTEFeatureFlag(short, short, TEHandle) {
    Q7N_NOT_YET("xTEFeatureFlag");
    return 0;
}

OSErr xTEFromScrap() {
    Q7N_NOT_YET("xTEFromScrap");
    return unimpErr;
}

long xTEGetHeight(long, long, TEHandle) {
    Q7N_NOT_YET("xTEGetHeight");
    return 0;
}

long xTEGetScrapLength() {
    Q7N_NOT_YET("xTEGetScrapLength");
    return 0;
}

CharsHandle xTEGetText(TEHandle) {
    Q7N_NOT_YET("xTEGetText");
    return nullptr;
}

void xTEIdle(TEHandle) {
    Q7N_NOT_YET("xTEIdle");
}

void xTEInsert(const void*, long, TEHandle) {
    Q7N_NOT_YET("xTEInsert");
}

void xTEKey(CharParameter, TEHandle) {
    Q7N_NOT_YET("xTEKey");
}

TEHandle xTENew(const Rect*, const Rect*) {
    Q7N_NOT_YET("xTENew");
    return nullptr;
}

void xTEPinScroll(short, short, TEHandle) {
    Q7N_NOT_YET("xTEPinScroll");
}

Handle xTEScrapHandle() {
    Q7N_NOT_YET("xTEScrapHandle");
    return nullptr;
}

void xTESetScrapLength(long) {
    Q7N_NOT_YET("xTESetScrapLength");
}

void xTESetSelect(long, long, TEHandle) {
    Q7N_NOT_YET("xTESetSelect");
}

void xTESetStyle(short, const TextStyle*, Boolean, TEHandle) {
    Q7N_NOT_YET("xTESetStyle");
}

void xTESetText(const void*, long, TEHandle) {
    Q7N_NOT_YET("xTESetText");
}

TEHandle xTEStyleNew(const Rect*, const Rect*) {
    Q7N_NOT_YET("xTEStyleNew");
    return nullptr;
}

void xTEStylePaste(TEHandle) {
    Q7N_NOT_YET("xTEStylePaste");
}

void xTETextBox(const void*, long, const Rect*, short) {
    Q7N_NOT_YET("xTETextBox");
}

void xTEUpdate(const Rect*, TEHandle) {
    Q7N_NOT_YET("xTEUpdate");
}
