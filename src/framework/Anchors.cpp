/*
 * Keeps a child widget at its design distance from the chosen edges of its parent as the parent is
 * resized. setAnchors() attaches a follower to the child, which records the design geometry once
 * and filters the parent's events. Each new geometry is computed from that record, not from the
 * last one, so repeated resizes add up no error.
 */
#include "Anchors.h"
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

// Follows the parent's resizes for one child; owned by the child.
class AnchorFollower : public QObject
{
public:
    AnchorFollower(QWidget* child, Anchors anchors) : QObject(child), child_(child), anchors_(anchors)
    {
        QWidget* parent = child->parentWidget();
        // The minimum size counts only when both its sides are above zero. The child must still
        // have its design geometry at this point.
        const QSize design = parent->minimumSize().isEmpty() ? parent->size() : parent->minimumSize();
        const QRect g = child->geometry();
        design_ = g;
        // QRect::right() is the last pixel inside, hence the 1: a child at 300, 80 wide, in a
        // parent of 400 leaves a gap of 20.
        rightGap_ = design.width() - g.right() - 1;
        bottomGap_ = design.height() - g.bottom() - 1;
        parent->installEventFilter(this);
        follow(parent->size());
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Resizes of a former parent are ignored once the child has been moved elsewhere.
        if (event->type() == QEvent::Resize && child_ && watched == child_->parentWidget())
            follow(static_cast<QWidget*>(watched)->size());
        return false;
    }

private:
    // One axis: the start and the length of the child along it.
    static void place(bool nearEdge, bool farEdge, int start, int length, int gap, int parentLength, int& outStart,
                      int& outLength)
    {
        outStart = start;
        outLength = length;
        // Both edges stretch the child, but never below its design length: start 10, length 370
        // and gap 20 give 470 in a parent of 500, and still 370 in one of 300. The far edge alone
        // moves it.
        if (farEdge && nearEdge)
            outLength = qMax(length, parentLength - gap - start);
        else if (farEdge)
            outStart = parentLength - gap - length;
    }

    void follow(const QSize& parentSize)
    {
        if (!child_)
            return;
        int x, w, y, h;
        place(anchors_.testFlag(Anchor::Left), anchors_.testFlag(Anchor::Right), design_.x(), design_.width(),
              rightGap_, parentSize.width(), x, w);
        place(anchors_.testFlag(Anchor::Top), anchors_.testFlag(Anchor::Bottom), design_.y(), design_.height(),
              bottomGap_, parentSize.height(), y, h);
        child_->setGeometry(x, y, w, h);
    }

    QPointer<QWidget> child_;
    Anchors anchors_;
    QRect design_;
    int rightGap_ = 0;
    int bottomGap_ = 0;
};

}   // namespace

void setAnchors(QWidget* child, Anchors anchors)
{
    if (!child || !child->parentWidget())
        return;
    for (QObject* o : child->children())
        if (auto* earlier = dynamic_cast<AnchorFollower*>(o))
            delete earlier;
    // A child keeps its place relative to the top left corner by itself, so it needs no follower.
    if (anchors == (Anchor::Left | Anchor::Top))
        return;
    new AnchorFollower(child, anchors);
}
