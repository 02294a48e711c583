/*
 * Turns a key sequence into Spanish text chord by chord: the modifiers held, in a fixed order,
 * then the key's name from a small table.
 */
#include "MenuKeyText.h"
#include <QStringList>

namespace {

QString keyName(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Backspace: return QStringLiteral("Retroceso");
    case Qt::Key_Delete: return QStringLiteral("Supr");
    case Qt::Key_Insert: return QStringLiteral("Insert");
    case Qt::Key_Home: return QStringLiteral("Inicio");
    case Qt::Key_End: return QStringLiteral("Fin");
    case Qt::Key_PageUp: return QStringLiteral("RePág");
    case Qt::Key_PageDown: return QStringLiteral("AvPág");
    case Qt::Key_Escape: return QStringLiteral("Escape");
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("Enter");
    case Qt::Key_Tab: return QStringLiteral("Tab");
    // Keys outside the table, such as letters and function keys, use Qt's portable text, which
    // does not follow the installed translations.
    default: return QKeySequence(key).toString(QKeySequence::PortableText);
    }
}

}   // namespace

QString menuKeyText(const QKeySequence& key)
{
    QStringList chords;
    for (int i = 0; i < key.count(); ++i) {
        const QKeyCombination c = key[i];
        QString text;
        // The order of these tests fixes the order of the text: Shift, Ctrl and Backspace give
        // "Ctrl+Mayús+Retroceso".
        if (c.keyboardModifiers() & Qt::ControlModifier)
            text += QStringLiteral("Ctrl+");
        if (c.keyboardModifiers() & Qt::AltModifier)
            text += QStringLiteral("Alt+");
        if (c.keyboardModifiers() & Qt::ShiftModifier)
            text += QStringLiteral("Mayús+");
        chords << text + keyName(c.key());
    }
    // An empty sequence gives an empty text.
    return chords.join(QStringLiteral(", "));
}
