// The stand-alone path editor window "Template": an owner image view with its path list and path
// object controller, the tool choice and the hide-paths box bound to the controller, and the
// File and Edit menus of the path commands, each item enabled as the commands' menu validation
// says when its menu opens.
//
// Controls by tag: 100 + tool for the four tool buttons (0 rectangle, 1 oval, 2 selection frame,
// 3 line), 200 the hide-paths box. Menu items carry their action's name ("copy:" ...) as their
// object name.
//
// One shared instance, made on first use and kept for the run. Main thread only.
#pragma once

#include <memory>

class QWidget;

namespace q7n::stampkinds {

class PathList;
class PathObject;

inline constexpr int kTemplateToolTagBase = 100;
inline constexpr int kTemplateHidePathTag = 200;

class TestWin {
public:
    // The shared instance, made on first use; it holds no window when the interface cannot be
    // loaded (no application object: "failed to load Template nib" in the log).
    static TestWin* sharedObject();
    ~TestWin();
    TestWin(const TestWin&) = delete;
    TestWin& operator=(const TestWin&) = delete;

    // Brings the window to the front as the key window.
    void openWindow();

    QWidget* window() const { return window_; }
    void setWindow(QWidget* window) { window_ = window; }
    PathObject* pathObject() const { return pathObject_; }
    void setPathObject(PathObject* object) { pathObject_ = object; }

private:
    TestWin();
    // Loads "Template" with this instance as its owner; false when it cannot.
    bool loadTemplate();

    std::unique_ptr<PathList> pathArray_;
    std::unique_ptr<PathObject> ownedObject_;
    QWidget* window_ = nullptr;
    PathObject* pathObject_ = nullptr;
};

// Opens the shared test window; returns 0.
int OpenTestWindow();

} // namespace q7n::stampkinds
