/*
 * Exercises the object that Application() returns: how it catches escaping exceptions, signals a
 * changed tag and keeps a list of owned components. The tests share that object, so each undoes
 * what it changed: the tag goes back to its old value, connections are dropped, and RecordedBoxes
 * restores the earlier message sink in its destructor.
 */
#include "Application.h"
#include "Dialogs.h"
#include "Exceptions.h"
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {
struct RecordedBoxes
{
    RecordedBoxes()
    {
        // The sink captures this, so the recorder must stay where it was built for as long as the
        // sink is installed.
        previous = setMessageSink([this](const MessageRequest& r) {
            boxes.push_back(r);
            return MsgButton::Ok;
        });
    }
    ~RecordedBoxes() { setMessageSink(previous); }
    std::vector<MessageRequest> boxes;
    MessageSink previous;
};
}   // namespace

TEST(Application, UnhandledErrorsAreShownInAnErrorBox)
{
    RecordedBoxes rec;
    EXPECT_FALSE(Application().guard([] { throw EDatabaseError(QStringLiteral("No se puede borrar.")); }));
    EXPECT_TRUE(Application().guard([] {}));
    ASSERT_EQ(rec.boxes.size(), 1u);
    EXPECT_EQ(rec.boxes[0].text, QStringLiteral("No se puede borrar."));
    EXPECT_EQ(rec.boxes[0].kind, MsgKind::Error);
}

TEST(Application, TagAnnouncesChanges)
{
    std::vector<int> seen;
    auto c = QObject::connect(&Application(), &TApplication::tagChanged, [&](int t) { seen.push_back(t); });
    const int old = Application().Tag();
    Application().setTag(old + 5);
    // Setting the value it already has must emit nothing. With old at 0 the three calls pass 5, 5
    // and 0, and the signal reports 5 and 0.
    Application().setTag(old + 5);
    Application().setTag(old);
    QObject::disconnect(c);
    EXPECT_EQ(seen, (std::vector<int>{old + 5, old}));
}

TEST(Application, OwnsComponentsUntilReleased)
{
    QStringList events;
    auto c1 = QObject::connect(&Application(), &TApplication::componentInserted,
                               [&](QObject* o) { events << "+" + o->objectName(); });
    auto c2 = QObject::connect(&Application(), &TApplication::componentReleasing,
                               [&](QObject* o) { events << "-" + o->objectName(); });
    auto* w = Application().createComponent<QWidget>();
    w->setObjectName("w");   // named after creation: the insert already ran
    auto* o = new QObject;
    o->setObjectName("o");
    Application().insertComponent(o);
    EXPECT_TRUE(Application().components().contains(w));
    Application().releaseComponent(o);
    Application().releaseComponent(o);   // no longer owned: nothing
    delete w;   // destroyed elsewhere: leaves the list
    EXPECT_FALSE(Application().components().contains(w));
    Application().releaseComponent(nullptr);
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    // The first entry is a bare "+" because w had no name yet when it was inserted. Deleting w
    // adds no "-w", so the releasing signal comes from releaseComponent alone.
    EXPECT_EQ(events, (QStringList{"+", "+o", "-o"}));
}
