// A path editor that keeps its paths in a plain list and records what its host asks of it, for the
// lead editor's window tests: the images set (by index), the paths edited, the selection, and a way
// to tell the host the editor's notifications.
#pragma once

#include <QRect>
#include <QWidget>

#include <map>
#include <string>
#include <utility>

#include "ui/panels/path_editor.h"

namespace q7n::test {

class RecordingPathEditor final : public ui::PathEditor {
public:
    explicit RecordingPathEditor(QWidget* parent) : view_(new QWidget(parent)) {}

    QWidget* view() override { return view_; }
    std::size_t count() const override { return paths.size(); }
    plist::Array getPaths() const override { return paths; }
    bool setPaths(const plist::Array& more) override {
        paths.insert(paths.end(), more.begin(), more.end());
        selection.clear();
        return true;
    }
    void removeAllPaths() override {
        paths.clear();
        selection.clear();
    }
    plist::Dict* pathAt(std::size_t index) override {
        return index < paths.size() ? paths[index].dict() : nullptr;
    }
    void pathsEdited() override { ++edits; }
    std::vector<std::size_t> selectionIndexes() const override { return selection; }
    void setSelectionIndexes(std::vector<std::size_t> indexes) override { selection = std::move(indexes); }

    void setImage(const vImage_Buffer* image, int index) override {
        ++imagesSet[index];
        shown[index] = image && image->data;
    }
    bool hasImage(int index) const override {
        auto it = shown.find(index);
        return it != shown.end() && it->second;
    }
    QRect shownImageRect() const override {
        return hasImage(ui::kPathEditorCurrentImage) ? imageRect : QRect();
    }

    void addImage() override {}
    void delImage(long) override {}
    void replaceImage(long) override {}
    void image180(long) override {}
    void setListener(Listener l) override { listener = std::move(l); }

    // What the editor would post.
    void post(const std::string& name, const plist::Dict& info = {}) {
        if (listener) listener(name, info);
    }

    plist::Array paths;
    std::vector<std::size_t> selection;
    std::map<int, int> imagesSet; // index -> how often it was set
    std::map<int, bool> shown;
    int edits = 0;
    QRect imageRect{8, 8, 64, 48};
    Listener listener;

private:
    QWidget* view_;
};

} // namespace q7n::test
