#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

namespace zf {

enum Lock : unsigned { LockLeft = 1, LockTop = 2, LockRight = 4, LockBottom = 8 };
inline constexpr unsigned LockAll = LockLeft | LockTop | LockRight | LockBottom;

// Places controls at fixed coordinates of a window's content area and keeps
// each at its distance to the edges it is locked to when the area is resized.
// A control may sit inside a child (a tab page): its rectangle is still given
// in content-area coordinates and mapped into its parent.
class Anchors : public QObject {
    Q_OBJECT
public:
    Anchors(QWidget* content, QSize designSize);

    void Place(QWidget* control, QRect designRect, unsigned locks);
    // The rectangle a control gets for a content area of the given size.
    QRect RectFor(QRect designRect, unsigned locks, QSize contentSize) const;
    void Relayout();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        QPointer<QWidget> control;
        QRect design;
        unsigned locks;
    };
    QWidget* mContent;
    QSize mDesign;
    std::vector<Entry> mEntries;
};

} // namespace zf
