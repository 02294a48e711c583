#include "Application.h"
#include "Dialogs.h"
#include <gtest/gtest.h>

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
    setMessageSink([](const MessageRequest& r) {
        ADD_FAILURE() << "a message box no test answers: " << r.text.toStdString();
        return r.withCancel ? MsgButton::Cancel : MsgButton::Ok;
    });
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
