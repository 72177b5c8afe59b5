// What the path editor's window tests share: a named rectangular path record as the editor makes
// one, the number of its reference images, and a mouse event sent straight to a view.
#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cstddef>
#include <string>

#include "checks/stampkinds/path_record.h"
#include "platform/system/property_list.h"

namespace q7n::stampkinds::pathtest {

// The key the tests name their paths under.
inline constexpr const char* kName = "name";

inline plist::Dict pathRecord(const std::string& name, NSRect r) {
    return plist::Dict{{kPathRect, rectValue(r)},
                       {kPathColor, kPathDefaultColor},
                       {kPathTool, kPathToolRect},
                       {kPathSearch, kPathDefaultSearch},
                       {kName, name}};
}

inline std::size_t entryCount(const plist::Dict& path) {
    auto it = path.find(kPathVimDatas);
    return it != path.end() && it->second.array() ? it->second.array()->size() : 0;
}

// A press or release of the left button, or a move with the buttons held, at a widget point.
inline void sendMouse(QWidget* view, QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &event);
}

} // namespace q7n::stampkinds::pathtest
