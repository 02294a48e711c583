/*
 * Builds the tool bar extension arrows from the PNG files in Qt's own resources and leaves other
 * standard icons to the base style.
 */
#include "HostStyle.h"
#include "SharedIcon.h"
#include <QGuiApplication>
#include <QStyleOption>

namespace {

// The common style's pictures of the arrow, at its three sizes.
QIcon extensionArrow(const char* stem, std::initializer_list<int> sizes)
{
    QIcon icon;
    // For "toolbar-ext-h" and 8 the file is toolbar-ext-h-8.png.
    for (int size : sizes)
        icon.addPixmap(pixmapOfFile(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(QLatin1String(stem)).arg(size)));
    return icon;
}

}   // namespace

QIcon HostStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    // A caller may pass no option; the application's layout direction then decides. Only the
    // horizontal arrow has a mirrored picture.
    const bool rtl = (option ? option->direction : QGuiApplication::layoutDirection()) == Qt::RightToLeft;
    switch (icon) {
    case SP_ToolBarHorizontalExtensionButton:
        return extensionArrow(rtl ? "toolbar-ext-h-rtl" : "toolbar-ext-h", {8, 16, 32});
    case SP_ToolBarVerticalExtensionButton: return extensionArrow("toolbar-ext-v", {5, 10, 20});
    default: return QProxyStyle::standardIcon(icon, option, widget);
    }
}
