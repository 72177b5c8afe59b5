// The side-camera image view: the image drawn scaled into the whole view at 80 % opacity, and a
// mouse press handed to its delegate. The view keeps neither the image nor the delegate: their
// owners outlive it.
#pragma once

#include <QImage>
#include <QWidget>

class QMouseEvent;

namespace q7n::review {

class HS_View;

class HS_ViewDelegate {
public:
    virtual ~HS_ViewDelegate() = default;
    virtual void HS_ViewMouseDowned(HS_View* view, QMouseEvent* event) = 0;
};

class HS_View : public QWidget {
public:
    explicit HS_View(QWidget* parent = nullptr);

    void setImage(const QImage* image);
    void setDelegate(HS_ViewDelegate* delegate) { delegate_ = delegate; }
    HS_ViewDelegate* delegate() const { return delegate_; }

    // Passes the press on to the delegate, when there is one.
    void HS_ViewMouseDowned(QMouseEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    HS_ViewDelegate* delegate_ = nullptr;
    const QImage* bgImage_ = nullptr;
};

} // namespace q7n::review
