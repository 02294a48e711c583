#pragma once
// The frame's command classes, shared by the files that build and bind the
// master form; not part of the library's interface.
#include <QAction>
#include <QToolButton>

// A command the frame answers itself until a derived form connects a
// handler of its own to it: then the frame's answer steps aside. The
// receivers counted once the frame is built (its own, a menu's) are the
// frame's.
class FrameAction : public QAction
{
public:
    using QAction::QAction;
    void keepFrameReceivers() { frameReceivers_ = receivers(SIGNAL(triggered(bool))); }
    bool handledElsewhere() const { return receivers(SIGNAL(triggered(bool))) > frameReceivers_; }

private:
    int frameReceivers_ = 0;
};

class FrameButton : public QToolButton
{
public:
    using QToolButton::QToolButton;
    void keepFrameReceivers() { frameReceivers_ = receivers(SIGNAL(clicked(bool))); }
    bool handledElsewhere() const { return receivers(SIGNAL(clicked(bool))) > frameReceivers_; }

private:
    int frameReceivers_ = 0;
};
