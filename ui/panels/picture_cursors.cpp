// The system's own cursors made from pictures.
#include "ui/panels/picture_cursors.h"

#include <QCursor>
#include <QPixmap>
#include <QString>

#include <array>
#include <filesystem>
#include <optional>

#include "platform/resources/resources.h"

namespace q7n::ui {
namespace {

struct CursorPicture {
    const char* name;
    int hotX, hotY;
};

// Each value indexes both kCursorPictures and the slots of madeCursors, so the order here must
// match the table's rows; a new cursor needs an entry at the same place in both.
enum CursorIndex {
    kCopyArrow,
    kAngle45,
    kAngle135,
    kFreeResize,
    kArrowPlus,
    kArrowMinus,
    kSpuit,
    kSpuitPlus
};

constexpr std::array<CursorPicture, 8> kCursorPictures{{
    {"CopyArrowCursor", 4, 4},
    {"Angle45ResizeCursor", 8, 8},
    {"Angle135ResizeCursor", 8, 8},
    {"FreeResizeCursor", 8, 8},
    {"arrow16+", 6, 4},
    {"arrow16-", 6, 4},
    {"SpuitCursor", 1, 15},
    {"SpuitCursor+", 1, 15},
}};

// The slots are built on the first call, not at program start, and begin empty; an empty slot
// means the cursor has not been made.
std::array<std::optional<QCursor>, kCursorPictures.size()>& madeCursors() {
    static std::array<std::optional<QCursor>, kCursorPictures.size()> made;
    return made;
}

const QCursor* namedCursor(CursorIndex index) {
    auto& cursor = madeCursors()[std::size_t(index)];
    if (!cursor) {
        const CursorPicture& p = kCursorPictures[std::size_t(index)];
        const std::filesystem::path file = res::folder() / "images" / (std::string(p.name) + ".png");
        const QPixmap picture(QString::fromStdString(file.string()));
        // The slot stays empty on this path, which is why a later call tries the file again.
        if (picture.isNull()) return nullptr;
        cursor.emplace(picture, p.hotX, p.hotY);
    }
    // The pointer leads into the static slot, so it stays good until forgetPictureCursors empties
    // that slot.
    return &*cursor;
}

} // namespace

const QCursor* copyArrowCursor() {
    return namedCursor(kCopyArrow);
}
const QCursor* angle45ResizeCursor() {
    return namedCursor(kAngle45);
}
const QCursor* angle135ResizeCursor() {
    return namedCursor(kAngle135);
}
const QCursor* freeResizeCursor() {
    return namedCursor(kFreeResize);
}
const QCursor* arrowCursorP() {
    return namedCursor(kArrowPlus);
}
const QCursor* arrowCursorM() {
    return namedCursor(kArrowMinus);
}
const QCursor* spuitCursor() {
    return namedCursor(kSpuit);
}
const QCursor* spuitCursorPlus() {
    return namedCursor(kSpuitPlus);
}

// Resetting a slot destroys its cursor, so a pointer obtained earlier must not be used after this.
void forgetPictureCursors() {
    for (auto& cursor : madeCursors()) cursor.reset();
}

} // namespace q7n::ui
