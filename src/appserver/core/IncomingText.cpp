/*
 * Screens the texts of client requests by two rules: a name or code may hold no control character,
 * while a value or password is refused just for a NUL. The checkIncoming overloads take a request
 * apart and pass its texts to one rule or the other. The first offence throws, so a normal return
 * means that the texts looked at have passed.
 */
#include "IncomingText.h"
#include <QVariantList>

namespace appserver {

namespace {

// Shows the character as a code of at least four hex digits: a NUL reads U+0000, an escape U+001b.
[[noreturn]] void refuse(const QString& what, QChar c)
{
    throw AppServerError(QStringLiteral("%1 contiene un carácter de control (U+%2), que no se admite.")
                             .arg(what)
                             .arg(c.unicode(), 4, 16, QLatin1Char('0')));
}

// Testing single UTF-16 units is enough, since all these characters lie below U+10000.
bool isControl(QChar c)
{
    // C0, DEL and C1, and the Unicode line and paragraph separators.
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

}   // namespace

void checkIncomingName(const QString& text, const QString& what)
{
    for (QChar c : text)
        if (isControl(c))
            refuse(what, c);
}

void checkIncomingText(const QString& text, const QString& what)
{
    if (const qsizetype at = text.indexOf(QChar(u'\0')); at >= 0)
        refuse(what, text[at]);
}

// Calls itself for list elements, so nested lists are covered too; what stays the same, so the
// message names the parameter and not the element.
void checkIncomingValue(const QVariant& value, const QString& what)
{
    if (value.typeId() == QMetaType::QString)
        checkIncomingText(value.toString(), what);
    else if (value.typeId() == QMetaType::QVariantList)
        for (const QVariant& v : value.toList())
            checkIncomingValue(v, what);
}

void checkIncoming(const LoginRequest& login)
{
    checkIncomingName(login.user, QStringLiteral("El código de usuario"));
    // Held to the looser rule, so a tab or line end in a password is accepted.
    checkIncomingText(login.password, QStringLiteral("La contraseña"));
    checkIncomingName(login.alias, QStringLiteral("El alias de la base de datos"));
    checkIncomingName(login.clientVersion, QStringLiteral("La versión del cliente"));
    checkIncomingName(login.serverGuid, QStringLiteral("El identificador del servidor"));
    checkIncomingName(login.serverName, QStringLiteral("El nombre del servidor"));
}

void checkIncoming(const QVector<Param>& params)
{
    for (const Param& p : params) {
        // Must come before the value, whose message quotes this name.
        checkIncomingName(p.name, QStringLiteral("El nombre de un parámetro"));
        checkIncomingValue(p.value, QStringLiteral("El parámetro %1").arg(p.name));
    }
}

void checkIncoming(const Delta& delta)
{
    for (const ColumnDef& c : delta.columns)
        checkIncomingName(c.name, QStringLiteral("El nombre de una columna"));
    // A row may be longer than the column list; extra values go by position, so with 3 columns the
    // fifth value is called 5.
    const auto checkRow = [&](const Row& row) {
        for (int i = 0; i < row.size(); ++i)
            checkIncomingValue(row[i],
                               QStringLiteral("El valor de %1")
                                   .arg(i < delta.columns.size() ? delta.columns[i].name : QString::number(i + 1)));
    };
    for (const RowChange& c : delta.changes) {
        checkRow(c.oldValues);
        checkRow(c.newValues);
    }
}

void checkIncoming(const QVector<MethodArg>& args)
{
    for (int i = 0; i < args.size(); ++i)
        checkIncomingValue(args[i].value, QStringLiteral("El argumento %1").arg(i + 1));
}

}   // namespace appserver
