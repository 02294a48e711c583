#pragma once
#include "Dialogs.h"
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// Plays what a clerk does in a window, one step after another, through the
// application's real event loop: keys and clicks go to the window's native
// side as a platform delivers them (focus, shortcuts and popups included),
// and every step waits until the events it caused are handled.
//
// A script is steps separated by blanks:
//   Tab  Shift+Tab  Ins  Alt+Ins  Return  Esc  F2  Ctrl+G  7   a key as
//                  QKeySequence writes it (a single character is typed)
//   'abc'          the characters typed one by one
//   tab:Name       Tab pressed until the focus is in the window's child
//                  Name (at most 20 times)
//   click:Name     a left click in the middle of the window's child Name;
//                  Name/Child for a child of that one (a navigator's
//                  button: VNavegador1/nbInsert)
//   click:Grid@r,c a click on cell (r, c) of the grid Grid
//   menu:Menu/Item the menu bar's Menu opened by a click, then Item clicked
//   close          the window closed from outside, as by its close button
//   ?Guardar       the answer of the next question: Guardar or Aceptar
//                  answer yes; Descartar or No, no; Cancelar, cancel
//
// The boxes shown on the way are recorded; one that asks with no answer
// left in the script is answered as if dismissed (cancel).
class KeyScript
{
public:
    explicit KeyScript(const QString& script);

    // Plays the script on window (which must be shown). Answers false when
    // a step could not be played (failure() tells why).
    bool play(QWidget* window);

    const QStringList& messages() const { return messages_; }
    // The questions asked, in order.
    const QStringList& questions() const { return questions_; }
    QString failure() const { return failure_; }

private:
    bool step(QWidget* window, const QString& token);
    bool click(QWidget* window, const QString& target);
    bool tabTo(QWidget* window, const QString& path);
    bool openMenu(QWidget* window, const QString& path);
    MsgButton answer(const MessageRequest& request);

    QStringList steps_;
    QList<MsgButton> answers_;
    QStringList messages_;
    QStringList questions_;
    QString failure_;
};

// Lets the events already posted run (deferred ones included), as the
// event loop does between two things a person does.
void settleEvents();
