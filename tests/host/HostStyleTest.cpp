// The host's style draws the extension arrows of menu and tool bars as the
// style under it does, at every size and in both directions, and reads them
// without loading an image plugin.
#include "HostStyle.h"
#include <QFile>
#include <QImage>
#include <QStyleFactory>
#include <QStyleOption>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

bool imagePluginLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

TEST(HostStyleTest, ExtensionArrowsAreTheWrappedStylesReadWithoutImagePlugins)
{
    struct Arrow
    {
        QStyle::StandardPixmap icon;
        Qt::LayoutDirection direction;
        QIcon mine;
    };
    HostStyle host;
    ASSERT_FALSE(imagePluginLoaded()) << "something before the test loaded one";
    std::vector<Arrow> arrows;
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft})
        for (const QStyle::StandardPixmap icon :
             {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
            QStyleOption option;
            option.direction = direction;
            arrows.push_back({icon, direction, host.standardIcon(icon, &option)});
            for (const QSize size : arrows.back().mine.availableSizes())
                arrows.back().mine.pixmap(size);
        }
    EXPECT_FALSE(imagePluginLoaded());

    // The wrapped style's own, which do load them.
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const Arrow& a : arrows) {
        QStyleOption option;
        option.direction = a.direction;
        const QIcon theirs = plain->standardIcon(a.icon, &option);
        ASSERT_FALSE(theirs.availableSizes().isEmpty());
        EXPECT_EQ(a.mine.availableSizes(), theirs.availableSizes()) << a.icon;
        for (const QSize size : theirs.availableSizes()) {
            SCOPED_TRACE(QStringLiteral("%1 %2x%3 %4")
                             .arg(a.icon)
                             .arg(size.width())
                             .arg(size.height())
                             .arg(a.direction)
                             .toStdString());
            EXPECT_EQ(a.mine.pixmap(size).toImage(), theirs.pixmap(size).toImage());
            EXPECT_EQ(a.mine.pixmap(size, QIcon::Disabled).toImage(), theirs.pixmap(size, QIcon::Disabled).toImage());
        }
    }
    // Anything else is the wrapped style's.
    EXPECT_EQ(host.standardIcon(QStyle::SP_DialogResetButton).pixmap(16).toImage(),
              plain->standardIcon(QStyle::SP_DialogResetButton).pixmap(16).toImage());
}

}   // namespace
