#pragma once
#include <QProxyStyle>

// The application's own style, unchanged but for how it reads the arrows of
// a menu bar's and a tool bar's extension button: the same pictures, read
// by their format. Asked for them, the style reads them by detection, and
// Qt then loads every image plugin (and libjpeg) to ask whether it reads a
// PNG, in every start-up: a menu bar asks for its arrow when it is made.
class HostStyle : public QProxyStyle
{
    Q_OBJECT
public:
    HostStyle() = default;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
