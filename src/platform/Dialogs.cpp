/*
 * Shows each message as a modal QMessageBox, or hands it to the installed sink, whose answer is
 * then returned as it is. The plain showMessageBox is the common path: ShowMessage and
 * ShowErrorMessage call it, and the overload with own captions falls back to it when a sink is set
 * or no captions are given.
 */
#include "Dialogs.h"
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
MessageSink& sink()
{
    static MessageSink s;
    return s;
}

QMessageBox::Icon iconOf(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Plain: return QMessageBox::NoIcon;
    case MsgKind::Information: return QMessageBox::Information;
    case MsgKind::Warning: return QMessageBox::Warning;
    case MsgKind::Error: return QMessageBox::Critical;
    case MsgKind::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}
}   // namespace

MessageSink setMessageSink(MessageSink s)
{
    // The move leaves the stored function in an unspecified state, so the assignment that follows
    // must happen even for an empty s.
    MessageSink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

MsgButton showMessageBox(const MessageRequest& r)
{
    if (sink())
        return sink()(r);
    QMessageBox box(iconOf(r.kind), r.caption.isEmpty() ? QApplication::applicationDisplayName() : r.caption, r.text);
    if (r.kind == MsgKind::Confirmation) {
        box.setStandardButtons(r.withCancel ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Yes);
    } else {
        // With Ok alone, Escape also answers Ok, as Qt takes a single button as the escape button.
        box.setStandardButtons(r.withCancel ? (QMessageBox::Ok | QMessageBox::Cancel) : QMessageBox::Ok);
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return MsgButton::Yes;
    case QMessageBox::No: return MsgButton::No;
    case QMessageBox::Cancel: return MsgButton::Cancel;
    default: return MsgButton::Ok;
    }
}

MsgButton showMessageBox(const MessageRequest& r, const QStringList& buttonTexts)
{
    if (sink() || buttonTexts.isEmpty())
        return showMessageBox(r);
    QMessageBox box(iconOf(r.kind), r.caption.isEmpty() ? QApplication::applicationDisplayName() : r.caption, r.text);
    const QMessageBox::StandardButton answers[] = {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    // Captions past the third are ignored.
    const int n = int(qMin<qsizetype>(buttonTexts.size(), 3));
    QMessageBox::StandardButtons shown;
    for (int i = 0; i < n; ++i)
        shown |= answers[i];
    box.setStandardButtons(shown);
    // button() answers null for a button not in the box, so the captions come after
    // setStandardButtons.
    for (int i = 0; i < n; ++i)
        box.button(answers[i])->setText(buttonTexts.at(i));
    box.setDefaultButton(QMessageBox::Yes);
    // Escape presses the last button shown: No with two captions, Yes with one.
    box.setEscapeButton(answers[n - 1]);
    switch (box.exec()) {
    case QMessageBox::Yes: return MsgButton::Yes;
    case QMessageBox::No: return MsgButton::No;
    default: return MsgButton::Cancel;
    }
}

void ShowMessage(const QString& text) { showMessageBox({text, QString(), MsgKind::Plain, false}); }

void ShowErrorMessage(const QString& text) { showMessageBox({text, QString(), MsgKind::Error, false}); }
