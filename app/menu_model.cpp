/*
 * Turns JSON menu definitions into owned Menu trees and searches them by represented title.
 * Loading reads the whole file as text and passes it to the parser, which reads each menu's items
 * recursively. The reading helpers report bad structure by throwing, and the parser turns the
 * exception into an error text and an empty result. Items leave here with title filled and
 * represented unset, so findItem() matches nothing until represented has been set.
 */
#include "app/menu_model.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/resources/resources.h"

namespace q7n::app {

namespace {

using nlohmann::json;

// One menu is {"title": ..., "items": [...]}; an item is {"title": ...} with the optional members
// "separator", "tag", "key", "hidden", "action", "target" and "items" (its submenu).
MenuTarget targetOf(const std::string& name) {
    if (name == "delegate") return MenuTarget::Delegate;
    if (name == "controller") return MenuTarget::Controller;
    if (name == "application") return MenuTarget::Application;
    if (name.empty() || name == "nil") return MenuTarget::Nil;
    throw std::runtime_error("unknown target \"" + name + "\"");
}

// Absent members take defaults, but one of an unsuitable type, such as a number as title, makes
// value() throw, and that rejects the whole file.
MenuItem readItem(const json& j, int depth) {
    if (!j.is_object()) throw std::runtime_error("a menu item is not an object");
    // A menu's direct items arrive with depth 1 and each submenu adds 1, so eight levels pass and
    // an item on the ninth throws. This bounds the recursion.
    if (depth > 8) throw std::runtime_error("menus nested too deep");
    MenuItem item;
    item.separator = j.value("separator", false);
    item.title = j.value("title", std::string());
    item.tag = j.value("tag", 0L);
    item.keyEquivalent = j.value("key", std::string());
    if (!item.keyEquivalent.empty()) item.keyModifiers = kCommandKeyMask;
    item.hidden = j.value("hidden", false);
    item.action = j.value("action", std::string());
    item.target = targetOf(j.value("target", std::string()));
    if (j.contains("items")) {
        auto sub = std::make_unique<Menu>();
        sub->title = item.title;
        const json& items = j.at("items");
        if (!items.is_array()) throw std::runtime_error("\"items\" of \"" + item.title + "\" is not a list");
        for (const json& child : items) sub->items.push_back(readItem(child, depth + 1));
        item.submenu = std::move(sub);
    }
    return item;
}

std::unique_ptr<Menu> readMenu(const json& j, int depth) {
    if (!j.is_object()) throw std::runtime_error("a menu is not an object");
    auto menu = std::make_unique<Menu>();
    menu->title = j.value("title", std::string());
    // at() throws when "items" is missing, so a menu must have the list, although an empty one
    // passes. For an item the list is optional.
    const json& items = j.at("items");
    if (!items.is_array())
        throw std::runtime_error("\"items\" of menu \"" + menu->title + "\" is not a list");
    for (const json& child : items) menu->items.push_back(readItem(child, depth + 1));
    return menu;
}

// An absent key gives null, which users of the optional menus must expect. A key that is present
// but holds JSON null still fails in readMenu() and rejects the file.
std::unique_ptr<Menu> optionalMenu(const json& root, const char* key) {
    if (!root.contains(key)) return nullptr;
    return readMenu(root.at(key), 0);
}

} // namespace

std::optional<MenuDefinitions> parseMenuDefinitions(std::string_view text, std::string* error) {
    try {
        const json root = json::parse(text.begin(), text.end());
        if (!root.is_object()) throw std::runtime_error("the file is not an object");
        MenuDefinitions d;
        if (!root.contains("mainMenu")) throw std::runtime_error("no \"mainMenu\"");
        d.mainMenu = readMenu(root.at("mainMenu"), 0);
        d.mainMenu2 = optionalMenu(root, "mainMenu2");
        d.mainMenu3 = optionalMenu(root, "workerMenu");
        d.toolMenu = optionalMenu(root, "toolMenu");
        d.ejectMenu = optionalMenu(root, "ejectMenu");
        d.cellEditMenu = optionalMenu(root, "cellEditMenu");
        d.blendLevelMenu = optionalMenu(root, "blendLevelMenu");
        d.menu156 = optionalMenu(root, "menu156");
        d.menu159 = optionalMenu(root, "menu159");
        d.menu172 = optionalMenu(root, "menu172");
        d.menu178 = optionalMenu(root, "menu178");
        return d;
    } catch (const std::exception& e) {
        // error may be null, and it is left untouched on success.
        if (error) *error = std::string("menu definitions: ") + e.what();
        return std::nullopt;
    }
}

std::optional<MenuDefinitions> loadMenuDefinitions(std::string* error) {
    const auto path = res::folder() / "menus" / "MainMenu.json";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "menu definitions: cannot read " + path.string();
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseMenuDefinitions(text, error);
}

// Tests an item before its submenu, so the first of several equal titles wins. The pointer refers
// to the item inside the menu itself and must not outlive it.
MenuItem* findItem(Menu& menu, std::string_view represented) {
    for (MenuItem& item : menu.items) {
        if (item.representedIs(represented)) return &item;
        if (item.submenu)
            if (MenuItem* found = findItem(*item.submenu, represented)) return found;
    }
    return nullptr;
}

} // namespace q7n::app
