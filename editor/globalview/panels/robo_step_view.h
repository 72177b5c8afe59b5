// The robot layout's step view (Qt): the table of steps and the image browser of their pictures,
// showing one selection, over the grey gradient of the layout's background view.
//
// The browser is a list view in icon mode; its cells draw the NG layers of a row: with "flag" set
// a 1.5-point border just outside the picture (red for an NG cell, green otherwise), with
// "frameAtt" set a rounded 1-point frame over the selection frame (red for an NG cell, blue
// otherwise) with a soft shadow. A double click on a table row or a browser cell moves the stage
// to the step; a table selection made with Shift held moves it too.
//
// Main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/globalview/robo_steps.h"

class QSlider;

namespace q7n::globalview {

// The rows as a table of two columns (step, name) and, through DecorationRole, their pictures.
class RoboStepModel final : public QAbstractTableModel {
public:
    enum Role { kFlagRole = Qt::UserRole + 1, kFrameAttRole, kVersionRole };

    RoboStepModel(RoboStepTable& table, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void reload();

    // The image-browser item of a row: nothing past the end.
    const RoboStepRow* itemAtIndex(int row) const;
    // The item operations of the browser's items (an empty answer past the end).
    std::string imageRepresentationType(int row) const;
    NSImagePtr imageRepresentation(int row) const;
    std::string imageUID(int row) const;
    std::string imageTitle(int row) const;
    int imageVersion(int row) const;

private:
    RoboStepTable& table_;
};

// The browser's cell: the picture, its title and the NG layers.
class ImageBrowserCell final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where the picture lies in a cell of that rectangle.
    static QRect pictureFrame(const QRect& cell, int iconSize);
};

class ImageBrowserView final : public QListView {
public:
    explicit ImageBrowserView(QWidget* parent);
    // Delete and Backspace remove the selected items' rows.
    std::function<void(std::vector<int> rows)> removeItemsAtIndexes;
    // The zoom of the cells (the slider's value, 0 … 100).
    void setZoomValue(int value);
    int iconSide() const { return iconSide_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int iconSide_ = 96;
};

// The layout's background: a vertical gradient from grey 0.8 at the bottom to 0.5 at the top.
class MyContentView final : public QWidget {
public:
    explicit MyContentView(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The table and the browser of one step table, side by side.
class RoboStepPanel final : public QWidget, public RoboStepView {
public:
    RoboStepPanel(RoboStepTable& table, QWidget* parent);
    ~RoboStepPanel() override;

    void reloadData() override;
    void showSelection(const std::vector<int>& rows) override;
    void scrollToRow(int row) override;

    RoboStepModel* model() const { return model_; }
    QTableView* stepTableView() const { return stepTableView_; }
    ImageBrowserView* imageBrowser() const { return imageBrowser_; }
    QSlider* zoomSlider() const { return zoomSlider_; }
    void zoomSliderDidChange(QSlider* slider);

private:
    void tableViewSelectionDidChange();
    void imageBrowserSelectionDidChange();

    RoboStepTable& table_;
    RoboStepModel* model_ = nullptr;
    QTableView* stepTableView_ = nullptr;
    ImageBrowserView* imageBrowser_ = nullptr;
    QSlider* zoomSlider_ = nullptr;
    bool mirroring_ = false;
};

} // namespace q7n::globalview
