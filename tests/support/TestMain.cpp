#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs inside a real QApplication (offscreen unless the
// environment says otherwise), so widgets, timers and signals behave as in
// the host.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
