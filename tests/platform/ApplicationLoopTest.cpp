// The host's message loop: an error that escapes an event handler is shown
// by the application-wide handler, and the loop goes on. Runs inside a
// VApplication of its own, as a host does.
#include "Application.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include <QTimer>
#include <gtest/gtest.h>

TEST(ApplicationLoop, AnEscapingErrorIsShownAndTheLoopGoesOn)
{
    std::vector<MessageRequest> boxes;
    const MessageSink previous = setMessageSink([&](const MessageRequest& r) {
        boxes.push_back(r);
        return MsgButton::Ok;
    });
    QStringList ran;
    QTimer::singleShot(0, [&] {
        ran << "primero";
        throw EConvertError(QStringLiteral("'x' no es un valor entero válido"));
    });
    QTimer::singleShot(0, [&] {
        ran << "segundo";
        throw std::runtime_error("fallo");
    });
    QTimer::singleShot(0, [&] {
        ran << "tercero";
        QCoreApplication::quit();
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    setMessageSink(previous);

    EXPECT_EQ(ran, (QStringList{"primero", "segundo", "tercero"}));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("'x' no es un valor entero válido"));
    EXPECT_EQ(boxes[0].kind, MsgKind::Error);
    EXPECT_EQ(boxes[1].text, QStringLiteral("fallo"));
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    VApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
