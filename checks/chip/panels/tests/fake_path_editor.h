// A small path editor for the IC lead editor's tests, standing in for the special stamp kinds'
// editor above this layer: an ordered list of path records with a selection, the three images kept
// as copies (and how often each was set), reference images cut from the current image at the
// selected path's place (placed by the body traps' own placing slot), and a way to tell the host
// the editor's notifications. It notes the calls its host makes.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "checks/chip/ic_body_hooks.h"
#include "checks/chip/lead_core.h"
#include "checks/matching/buffer_bridge.h"
#include "checks/matching/ic_image_ops.h"
#include "ui/panels/path_editor.h"

namespace q7n::chip::test {

// Keeps a path list, a selection and image copies in memory, so that a host can be driven through
// the ui::PathEditor interface and its effects read back. The reference image operations work on
// the "vimDatas" array of the first selected path, and log their call before checking whether they
// can act. Adding one also needs a current image, set beforehand through setImage, and the
// logical2RectAngle hook installed. Edits go straight into the stored paths, so the host and a
// test see the same records.
class FakePathEditor final : public ui::PathEditor {
public:
    struct Picture {
        std::vector<std::uint8_t> pixels;
        vImage_Buffer buffer{};
    };

    // The view is made in parent, as the real editor's is; without a parent the editor owns it.
    explicit FakePathEditor(QWidget* parent = nullptr) : view_(new QWidget(parent)) {}
    ~FakePathEditor() override {
        // With a parent, Qt deletes the view; only a parentless one is deleted here.
        if (view_ && !view_->parent()) delete view_.data();
    }
    FakePathEditor(const FakePathEditor&) = delete;
    FakePathEditor& operator=(const FakePathEditor&) = delete;

    QWidget* view() override { return view_; }

    std::size_t count() const override { return paths.size(); }
    plist::Array getPaths() const override { return paths; }
    bool setPaths(const plist::Array& added) override {
        // Appends to the list; a host that wants to replace it calls removeAllPaths first.
        paths.insert(paths.end(), added.begin(), added.end());
        selection.clear();
        return true;
    }
    void removeAllPaths() override {
        paths.clear();
        selection.clear();
    }
    plist::Dict* pathAt(std::size_t index) override {
        // The pointer leads into the paths array, so adding or removing paths can leave it
        // dangling.
        return index < paths.size() ? paths[index].dict() : nullptr;
    }
    void pathsEdited() override { ++edits; }
    std::vector<std::size_t> selectionIndexes() const override { return selection; }
    // Indexes are stored unchecked; pathAt answers null for one past the end.
    void setSelectionIndexes(std::vector<std::size_t> indexes) override { selection = std::move(indexes); }

    void setImage(const vImage_Buffer* image, int index) override {
        ++imagesSet[index];
        if (!image || !image->data) {
            // Dropping the entry makes hasImage false, and shownImageRect empty when it was the
            // current image.
            images.erase(index);
            return;
        }
        Picture& p = images[index];
        // Row padding is copied too, so the source must have rowBytes readable bytes in each row,
        // the last included.
        p.pixels.resize(image->rowBytes * image->height);
        for (vImagePixelCount y = 0; y < image->height; ++y)
            std::memcpy(p.pixels.data() + y * image->rowBytes,
                        static_cast<const std::uint8_t*>(image->data) + y * image->rowBytes, image->rowBytes);
        // Set after the resize, which may move the pixels this buffer points to.
        p.buffer = vImage_Buffer{p.pixels.data(), image->height, image->width, image->rowBytes};
    }
    bool hasImage(int index) const override { return images.count(index) != 0; }
    QRect shownImageRect() const override {
        return hasImage(ui::kPathEditorCurrentImage) ? imageRect : QRect();
    }

    void addImage() override {
        calls.push_back("addImage");
        plist::Dict* path = selected();
        const auto current = images.find(ui::kPathEditorCurrentImage);
        if (!path || current == images.end()) return;
        const vImage_Buffer& from = current->second.buffer;
        const auto r =
            icBodyHooks().logical2RectAngle(*path, CGSize{float(from.width), float(from.height)}, 0);
        // Recorded before the cut, so the place can be checked even when no image results.
        rectsAtAdd.push_back(r);
        // The placed rectangle counts y upward, the cut counts rows from the top. With a height of
        // 60, y 10 and a rectangle 24 high, top is 60 - 34 = 26 and bottom is 50.
        const auto top = short(float(from.height) - (r.origin.y + r.size.height));
        const Rect cutRect{top, short(r.origin.x), short(top + short(r.size.height)),
                           short(r.origin.x + r.size.width)};
        vImage_Buffer cut{};
        if (!vimage2vimage(&from, &cut, cutRect)) return;
        plist::Dict image;
        image["vimData"] = leadImageData(cut);
        image["modify"] = 1;
        // Starts at zero offset; the path's own "offPt" is not consulted here.
        image["offPt"] = plist::Geometry{plist::Geometry::Kind::Point, 0, 0, 0, 0};
        std::free(cut.data);
        // A missing or non-array entry becomes an empty array, so the push below has a list to go
        // to.
        if (!(*path)["vimDatas"].array()) (*path)["vimDatas"] = plist::Array{};
        (*path)["vimDatas"].array()->push_back(plist::Value(std::move(image)));
    }
    void delImage(long index) override {
        calls.push_back("delImage " + std::to_string(index));
        if (plist::Array* list = referenceImages(); list && index >= 0 && std::size_t(index) < list->size())
            list->erase(list->begin() + index);
    }
    void replaceImage(long index) override {
        calls.push_back("replaceImage " + std::to_string(index));
        plist::Array* list = referenceImages();
        // The last image cannot replace itself: of three, indexes 0 and 1 are accepted and 2 is
        // refused. The last then moves into the chosen slot, leaving two.
        if (!list || list->size() < 2 || index < 0 || std::size_t(index) + 1 >= list->size()) return;
        (*list)[std::size_t(index)] = list->back();
        list->pop_back();
    }
    void image180(long index) override {
        calls.push_back("image180 " + std::to_string(index));
        plist::Array* list = referenceImages();
        if (!list || index < 0 || std::size_t(index) >= list->size()) return;
        plist::Dict* image = (*list)[std::size_t(index)].dict();
        const auto data = image ? image->find("vimData") : plist::Dict::iterator();
        // The null test comes first because the iterator is only a placeholder when there is no
        // image.
        if (!image || data == image->end() || !data->second.data()) return;
        const vImage_Buffer view = leadImageView(*data->second.data());
        vImage_Buffer turned{};
        // The stored data changes only if the turn succeeds; the temporary buffer is freed either
        // way.
        if (vImageRotate90(&view, &turned, 2) == 0 && turned.data) data->second = leadImageData(turned);
        std::free(turned.data);
    }
    void setListener(Listener l) override { listener = std::move(l); }

    // What the editor would post.
    void post(const std::string& name, const plist::Dict& info = {}) {
        if (listener) listener(name, info);
    }

    plist::Dict* selected() { return selection.empty() ? nullptr : pathAt(selection.front()); }
    plist::Array* referenceImages() {
        plist::Dict* path = selected();
        const auto it = path ? path->find("vimDatas") : plist::Dict::iterator();
        return path && it != path->end() ? it->second.array() : nullptr;
    }
    // The buffer is borrowed: clearing that index ends it, and setting it again rewrites it.
    const vImage_Buffer* image(int index) const {
        const auto it = images.find(index);
        return it == images.end() ? nullptr : &it->second.buffer;
    }

    plist::Array paths;
    std::vector<std::size_t> selection;
    std::map<int, Picture> images;
    std::map<int, int> imagesSet; // index -> how often it was set (cleared included)
    QRect imageRect{8, 8, 64, 48};
    std::vector<std::string> calls;
    std::vector<CGRect> rectsAtAdd;
    int edits = 0;
    Listener listener;

private:
    // Becomes null if the parent deletes the widget first, which keeps the destructor from
    // deleting it twice.
    QPointer<QWidget> view_;
};

} // namespace q7n::chip::test
