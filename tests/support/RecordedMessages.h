#pragma once
#include "Dialogs.h"
#include <QList>
#include <QStringList>
#include <utility>

// Every message box shown while it lives: its text kept, the answers given
// in turn (Ok once they run out, which no question takes as a yes). The boxes
// before it are answered as before once it goes.
class RecordedMessages
{
public:
    RecordedMessages()
        : previous_(setMessageSink([this](const MessageRequest& r) {
              shown << r.text;
              requests << r;
              return answers.isEmpty() ? MsgButton::Ok : answers.takeFirst();
          }))
    {}
    ~RecordedMessages() { setMessageSink(std::move(previous_)); }
    RecordedMessages(const RecordedMessages&) = delete;
    RecordedMessages& operator=(const RecordedMessages&) = delete;

    QStringList shown;
    QList<MessageRequest> requests;
    QList<MsgButton> answers;

private:
    MessageSink previous_;
};
