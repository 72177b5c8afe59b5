// The mask editor: one window holding the painting view (mask_edit_view.h) with OK and Cancel, over
// which the operator paints the parts of an object's rectangle that are not to be inspected. What
// stays unpainted becomes the object's mask region, in board image coordinates: the picture's
// bounds are mapped onto the object rectangle.
//
// The editor runs application-modal (Open_MaskEdit_Win) or as a window-modal sheet on a panel; a
// sheet tells its delegate when it ends, once. OK may turn the object into a region object (kind 2)
// or back into a rectangle (kind 0); callers that keep their own kind restore it afterwards. One
// controller serves the program's run. Main thread only.
#pragma once

#include <QDialog>
#include <QImage>
#include <QPointer>

#include <functional>

#include "checks/stampkinds/panels/mask_edit_view.h"
#include "model/objects/obj_record.h"
#include "platform/toolbox/vimage_buffer.h"
#include "ui/panels/panel_pieces.h"

class QEventLoop;
class QWidget;

namespace q7n::stampkinds {

// The editor's buttons by tag; the view's controls use tags 3 to 5 (MaskEditActionTag).
enum MaskEditTag : int { kMaskEditOK = 1, kMaskEditCancel = 2 };

// An image of the buffer's size from a copy of its rows (bytes alpha, red, green, blue). The alpha
// byte of a drawing world carries nothing, so every pixel comes out opaque. Null for an empty
// buffer.
QImage vImage2NSImage(const vImage_Buffer& buffer);

// The picture the editor paints over: on a machine with UV side lighting, a coverage or splashes
// Scratch object's rectangle under lighting 8 (the object's own lighting switched on first);
// otherwise, or when that image cannot be had, the object's first picture or the one it borrows
// from its stamp. Null without any.
QImage maskEditBackground(OBJ** obj);
// The initial mask: the object rectangle in white with, in pure red, its mask region, else the
// polygon of a polygon object or the oval of an oval object. Null for other objects without a
// mask region.
QImage maskEditInitialMask(OBJ** obj);
// Applies an OK: the mask world of the view (null: nothing painted) becomes the object's mask
// region with the kind and change-bit rules; the program's change counter rises by one.
void applyMaskWorld(OBJ** obj, GWorldPtr maskWorld);

class MaskEdit final : public ui::SharedPanel<MaskEdit> {
public:
    // The one controller is getSharedController(); without a window system "failed to load
    // MaskEdit nib" is logged and it has no window.
    MaskEdit();
    ~MaskEdit();
    static MaskEdit* getSharedController() { return defaultObject(); }

    // Modal: 1 after OK, 2 after Cancel or the close box, 0 when the editor did not start.
    short open_MaskEdit_Win(OBJ** obj) { return openMaskEdit(obj, nullptr); }
    // With a parent the editor runs as a sheet on it and 0 comes back at once; its end applies the
    // result and tells the delegate.
    short openMaskEdit(OBJ** obj, QWidget* parent);
    // Tag 1 ends with OK, tag 2 with Cancel; other tags do nothing.
    void myAction(int tag);
    // The close box: the run ends as Cancel.
    void windowShouldClose();
    // Applies the result of code 1 and releases the view's picture and mask (always).
    void endMaskEdit(OBJ** obj, int code);
    void sheetDidEnd(int code, OBJ** obj);
    void show_MaskEdit_Win();

    using Delegate = std::function<void(int code, OBJ** obj)>;
    void setDelegate(Delegate delegate) { delegate_ = std::move(delegate); }
    bool hasDelegate() const { return bool(delegate_); }

    QDialog* window() const { return mWindow_; }
    MaskEditView* view() const { return mView_; }
    bool isModalWindow() const { return isModalWindow_; }
    bool isOpen() const { return loop_ != nullptr || sheetObj_ != nullptr; }

private:
    void build();
    void endWithCode(int code);

    // Guarded: a panel destroyed while the editor is a sheet on it takes the window with it, and
    // the next opening builds a new one.
    QPointer<QDialog> mWindow_;
    QPointer<MaskEditView> mView_;
    bool isModalWindow_ = false;
    Delegate delegate_;
    QEventLoop* loop_ = nullptr;
    // The object of a running sheet.
    OBJ** sheetObj_ = nullptr;
};

} // namespace q7n::stampkinds

// The editor run modally on the object: 1 OK, 2 Cancel, 0 not started.
short Open_MaskEdit_Win(OBJ** obj);
