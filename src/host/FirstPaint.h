#pragma once
#include <QObject>
#include <QPointer>

class QWidget;

// Announces, once, that a widget and its children have been painted for the
// first time. The children paint themselves, each on its own event: the
// application's filter sees the first of them, and the announcement waits
// until the whole repaint of the window is done.
class FirstPaint : public QObject
{
    Q_OBJECT
public:
    explicit FirstPaint(QWidget* tree, QObject* parent = nullptr);

signals:
    void painted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> tree_;
    bool seen_ = false;
};
