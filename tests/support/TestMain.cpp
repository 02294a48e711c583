#include "Application.h"
#include "Dialogs.h"
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// An error that reached the application object's last resort crossed Qt's
// event delivery: the handler it came from must stop it at Qt's boundary.
class EscapedErrors : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override { before_ = VApplication::escapedErrors(); }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        EXPECT_EQ(VApplication::escapedErrors(), before_) << "an error unwound through Qt's event delivery";
    }
    int before_ = 0;
};
}   // namespace

// Every test program runs inside the host's own application object
// (offscreen unless the environment says otherwise), so widgets, timers,
// signals and errors that reach the message loop behave as in the host.
// A box that no test answers would wait for a person: it fails the test
// instead and is answered as if dismissed.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    VApplication app(argc, argv);
    // What a test keeps in the user's settings (grid widths, choices) stays
    // in a folder of the run's own, never in the person's.
    const QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    setMessageSink([](const MessageRequest& r) {
        ADD_FAILURE() << "a message box no test answers: " << r.text.toStdString();
        return r.withCancel ? MsgButton::Cancel : MsgButton::Ok;
    });
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new EscapedErrors);
    return RUN_ALL_TESTS();
}
