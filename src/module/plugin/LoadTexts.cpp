/*
 * Checks the text arguments of a module load one after another and words a message for the first
 * flaw found. An empty result means that the scan reached the end of each listed text.
 */
#include "LoadTexts.h"

namespace {

// The position (from 1) of the first character that cannot travel, and why;
// 0 when there is none.
struct Flaw
{
    qsizetype position = 0;
    const char* what = nullptr;
};

Flaw firstFlaw(const QString& text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isNull())
            return {i + 1, "un carácter nulo"};
        if (c.isHighSurrogate()) {
            // A valid pair is skipped as a whole but counts as two positions: in a text of one
            // letter, one pair and a zero character, the zero is reported at position 4.
            if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
                ++i;
                continue;
            }
            return {i + 1, "un sustituto UTF-16 sin pareja"};
        }
        if (c.isLowSurrogate())
            return {i + 1, "un sustituto UTF-16 sin pareja"};
    }
    return {};
}

}   // namespace

QString loadTextsProblem(const LoadArguments& a)
{
    const struct
    {
        // A reference, so the password and the other texts are not copied for the check.
        const QString& text;
        const char* name;
    } texts[] = {
        {a.protocolo, "protocolo"},
        {a.alias, "alias"},
        {a.servidor, "servidor"},
        {a.usuario, "usuario"},
        {a.password, "contraseña"},
        {a.empresa, "empresa"},
        {a.parametros, "parámetros adicionales"},
        {a.versionFecha, "versión y fecha del cliente"},
    };
    for (const auto& t : texts) {
        const Flaw f = firstFlaw(t.text);
        if (f.position > 0)
            return QStringLiteral("El argumento %1 de la carga del módulo tiene %2 en la posición %3.")
                .arg(QString::fromUtf8(t.name), QString::fromUtf8(f.what))
                .arg(f.position);
    }
    return QString();
}
