// Widgets of the small controls of the newer panels, drawn from the headless models of
// platform/cocoa/small_controls.h: the slider with its knob images and value label, the image
// button, the coloured button, the window whose controls ignore clicks while it is inactive, and
// the table column with an image header.
#pragma once

#include <QImage>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/cocoa/small_controls.h"

class QTableWidget;

namespace q7n::ui {

// The pointer under which a top-level widget travels through the setting-window hooks
// (ui/small_controls.h).
NSWindow* asNSWindow(QWidget* window);

// A named image of the resources as a Qt image (a null image when missing).
QImage qtNamedImage(const std::string& name);

// A slider drawn with the knob images, the value label on the knob, and the release reported to
// the model's delegate.
class MySliderWidget : public QSlider {
public:
    explicit MySliderWidget(QWidget* parent = nullptr);
    cocoa::MySlider& model() { return model_; }
    // The label shown on the knob now, and which knob image (0, 1, 2) and label colour.
    QString knobLabel();
    cocoa::MyNSSliderCell::KnobLook knobLook();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void syncModel();
    cocoa::MySlider model_;
    bool pressed_ = false;
};

// A button whose image fills it, veiled while pressed or checked.
class MyImageButton : public QPushButton {
public:
    explicit MyImageButton(QWidget* parent = nullptr) : QPushButton(parent) {}
    void setImage(const QImage& image) { image_ = image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

// The coloured button: a light blue-grey face and a faint dark border.
class PirnColorButton : public QPushButton {
public:
    explicit PirnColorButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A window whose content (and open drawers) are covered while it is not active, so that its
// controls ignore clicks until it is.
class WindowTableActive : public QWidget {
public:
    explicit WindowTableActive(QWidget* parent = nullptr);
    cocoa::TableActiveCovers& covers() { return covers_; }
    // The drawers' widgets, in the order of the drawer states given to the model.
    void setDrawers(std::vector<QWidget*> drawers) { drawers_ = std::move(drawers); }
    int coverCount() const { return int(coverWidgets_.size()); }
    void becomeKey();
    void resignKey();

protected:
    void changeEvent(QEvent* event) override;

private:
    void placeCovers();
    cocoa::TableActiveCovers covers_;
    std::vector<QWidget*> drawers_;
    std::vector<std::unique_ptr<QWidget>> coverWidgets_;
};

// Gives the column its image header when it is the search column; other columns keep theirs.
void applyMyTableColumn(QTableWidget* table, int column, const std::string& identifier);

} // namespace q7n::ui
