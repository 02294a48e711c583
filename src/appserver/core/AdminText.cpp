/*
 * Checks a label for blankness, length and line-breaking characters, in that order, and throws at
 * the first failure with a message that names the subject.
 */
#include "AdminText.h"
#include "AppServerTypes.h"
#include <QList>

namespace appserver {

bool breaksAText(char32_t c)
{
    const QChar::Category k = QChar::category(c);
    return k == QChar::Other_Control || k == QChar::Separator_Line || k == QChar::Separator_Paragraph;
}

QString shownCharacter(char32_t c)
{
    if (c == ' ')
        return QStringLiteral("el espacio");
    // Printed as a code because the character itself would break the message: a newline shows as
    // U+000A.
    if (breaksAText(c))
        return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("\"%1\"").arg(QString::fromUcs4(&c, 1));
}

void checkLabel(const QString& subject, const QString& text, int maxChars)
{
    // Counts code points, so a character stored as a surrogate pair counts once. Blanks at the
    // ends count too, since only the emptiness test trims.
    const QList<uint> n = text.toUcs4();
    if (text.trimmed().isEmpty())
        throw AppServerError(QStringLiteral("%1 no puede estar vacío.").arg(subject));
    if (n.size() > maxChars)
        throw AppServerError(
            QStringLiteral("%1 tiene %2 caracteres; el máximo es %3.").arg(subject).arg(n.size()).arg(maxChars));
    for (char32_t c : n)
        if (breaksAText(c))
            throw AppServerError(
                QStringLiteral("%1 no puede llevar caracteres de control (%2).").arg(subject, shownCharacter(c)));
}

}   // namespace appserver
