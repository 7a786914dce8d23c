/*
 * Lays controls out from their design rectangles. Place records a control and lays out at once;
 * after that an event filter on the content area, and on a page holding a control, calls Relayout
 * on each resize or move. Relayout starts from the design rectangle and not from the current
 * geometry, so a control clipped by a small page regains its size when the page grows.
 */
#include "platform/Anchors.h"

#include <QEvent>

namespace zf {

Anchors::Anchors(QWidget* content, QSize designSize)
    : QObject(content)
    , mContent(content)
    , mDesign(designSize)
{
    mContent->installEventFilter(this);
}

void Anchors::Place(QWidget* control, QRect designRect, unsigned locks)
{
    mEntries.push_back({ control, designRect, locks });
    QWidget* parent = control->parentWidget();
    if (parent && parent != mContent)
        parent->installEventFilter(this);
    Relayout();
}

QRect Anchors::RectFor(QRect design, unsigned locks, QSize size) const
{
    // For a design 400 wide in an area 500 wide, dw is 100: a control at x 10, 80 wide, becomes
    // 180 wide with both side locks and moves to x 110 with the right lock alone.
    const int dw = size.width() - mDesign.width();
    const int dh = size.height() - mDesign.height();
    QRect r = design;
    if ((locks & LockRight) && (locks & LockLeft))
        r.setWidth(design.width() + dw);
    else if (locks & LockRight)
        r.moveLeft(design.left() + dw);
    if ((locks & LockBottom) && (locks & LockTop))
        r.setHeight(design.height() + dh);
    else if (locks & LockBottom)
        r.moveTop(design.top() + dh);
    return r;
}

void Anchors::Relayout()
{
    const QSize size = mContent->size();
    for (const Entry& e : mEntries) {
        // The QPointer turns null once its control is deleted.
        if (!e.control)
            continue;
        QRect r = RectFor(e.design, e.locks, size);
        QWidget* parent = e.control->parentWidget();
        if (parent && parent != mContent) {
            // Inside a page: map from the content area, and keep within the page.
            r.moveTopLeft(parent->mapFrom(mContent, r.topLeft()));
            r = r.intersected(parent->rect());
        }
        e.control->setGeometry(r);
    }
}

bool Anchors::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize || event->type() == QEvent::Move)
        Relayout();
    return QObject::eventFilter(watched, event);
}

} // namespace zf
