// The tab view whose new page slides in.
#include "ui/panels/tab_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTabBar>

#include <algorithm>

namespace q7n::ui {

TabViewAnimation::TabViewAnimation(QObject* parent) : QVariantAnimation(parent) {}

void TabViewAnimation::updateCurrentValue(const QVariant& value) {
    progress_ = value.toDouble();
    if (auto* view = qobject_cast<QWidget*>(parent())) view->update();
}

// Forward: old page at 0, new at w, the window moves right. Backward: new page at 0, old at w,
// the window moves left, from showing the old page wholly to showing the new one.
double tabTransitionOffset(SInt32 direction, double width, double progress) {
    const double t = std::clamp(progress, 0.0, 1.0);
    return direction > 0 ? width * t : width * (1.0 - t);
}

PPMTabView::PPMTabView(QWidget* parent) : QTabWidget(parent) {
    setProperty("className", QStringLiteral("PPMTabView"));
    // The bar's own switch that follows is then a no-op; the same tab slides too.
    connect(tabBar(), &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0) selectTabViewItem(index);
    });
}

PPMTabView::~PPMTabView() {
    if (animation_) animation_->stop();
}

void PPMTabView::selectTabViewItem(int index) {
    if (animation_) finishTransition();
    if (index < 0 || index >= count()) return;

    QWidget* oldView = currentWidget();
    QWidget* newView = widget(index);
    const QRect b = oldView ? oldView->rect() : QRect();
    imageRect_ = oldView ? QRect(oldView->mapTo(this, QPoint(0, 0)), oldView->size()) : QRect();

    QImage oldImage(b.size(), QImage::Format_ARGB32_Premultiplied);
    oldImage.fill(Qt::transparent);
    if (oldView && !b.isEmpty()) oldView->render(&oldImage);
    const int oldIndex = currentIndex();
    setCurrentIndex(index);
    QImage newImage(b.size(), QImage::Format_ARGB32_Premultiplied);
    newImage.fill(Qt::transparent);
    if (newView && !b.isEmpty()) newView->render(&newImage);

    if (b.isEmpty() || !newView) {
        update();
        return;
    }

    animation_ = std::make_unique<TabViewAnimation>(this);
    animation_->setDirection(oldIndex < index ? 1 : -1);
    animation_->setDuration(kDurationMs);
    animation_->setEasingCurve(QEasingCurve::InOutSine);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    newView->hide();
    hiddenPage_ = newView;

    const int w = b.width(), h = b.height();
    transitionImage_ = std::make_unique<QImage>(2 * w, h, QImage::Format_ARGB32_Premultiplied);
    transitionImage_->fill(Qt::transparent);
    {
        QPainter painter(transitionImage_.get());
        const bool forward = animation_->direction() > 0;
        painter.drawImage(QPoint(0, 0), forward ? oldImage : newImage);
        painter.drawImage(QPoint(w, 0), forward ? newImage : oldImage);
    }
    connect(animation_.get(), &QAbstractAnimation::finished, this, [this] { finishTransition(); });
    animation_->start();
    update();
}

void PPMTabView::finishTransition() {
    if (animation_) {
        // Called from the animation's own signal: it is deleted later, not here.
        TabViewAnimation* finished = animation_.release();
        finished->disconnect(this);
        finished->stop();
        finished->setParent(nullptr);
        finished->deleteLater();
    }
    transitionImage_.reset();
    if (hiddenPage_) hiddenPage_->show();
    hiddenPage_ = nullptr;
    update();
}

void PPMTabView::paintEvent(QPaintEvent* event) {
    QTabWidget::paintEvent(event);
    if (!animation_ || !transitionImage_) return;
    const double w = imageRect_.width();
    const QRectF source(tabTransitionOffset(animation_->direction(), w, animation_->currentProgress()), 0, w,
                        imageRect_.height());
    QPainter painter(this);
    painter.drawImage(QRectF(imageRect_), *transitionImage_, source);
}

} // namespace q7n::ui
