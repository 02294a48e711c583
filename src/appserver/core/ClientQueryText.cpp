#include "ClientQueryText.h"

namespace appserver {

namespace {

// The first word after blanks and comments: a query starts with SELECT,
// WITH or VALUES. Checked before the text is compiled, so that a write on a
// view gets the same answer as any other write.
QString firstWord(const QString& text)
{
    int i = 0;
    const int n = int(text.size());
    for (;;) {
        while (i < n && (text[i].isSpace() || text[i] == QLatin1Char('(')))
            ++i;
        if (text.mid(i, 2) == QLatin1String("--")) {
            while (i < n && text[i] != QLatin1Char('\n'))
                ++i;
        } else if (text.mid(i, 2) == QLatin1String("/*")) {
            const int end = int(text.indexOf(QLatin1String("*/"), i + 2));
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    int j = i;
    while (j < n && text[j].isLetter())
        ++j;
    return text.mid(i, j - i).toUpper();
}

}   // namespace

QString clientQueryRefusal(const QString& why) { return QStringLiteral("Consulta rechazada: %1").arg(why); }

void checkClientQueryText(const QString& text, int maxTextBytes)
{
    if (text.size() > maxTextBytes || text.toUtf8().size() > maxTextBytes)
        throw AppServerError(
            clientQueryRefusal(QStringLiteral("el texto de la consulta pasa de %1 bytes.").arg(maxTextBytes)));
    const QString word = firstWord(text);
    if (word != QLatin1String("SELECT") && word != QLatin1String("WITH") && word != QLatin1String("VALUES"))
        throw AppServerError(clientQueryRefusal(QStringLiteral("solo se admiten consultas de lectura (SELECT).")));
}

QString clientQueryTimeText(int timeLimitMs)
{
    return QStringLiteral("La consulta tardó más de %1 segundos y se detuvo; restrinja la búsqueda.")
        .arg(timeLimitMs / 1000.0);
}

QString clientQueryInvalidText()
{
    return clientQueryRefusal(QStringLiteral("la base de datos no pudo ejecutar el texto; revise los nombres de "
                                             "tablas y campos y la sintaxis (el detalle quedó en el registro del "
                                             "servidor)."));
}

}   // namespace appserver
