/*
 * Turns command-line words into an Options record and reads checked values back out of it.
 * parseOptions sorts the words into flags and values by the command's OptionSet; the other
 * functions convert the texts later and throw UsageError for what they refuse.
 */
#include "CommandLine.h"

namespace appserver::admin {

QString Options::required(const QString& name) const
{
    const QString v = values.value(name);
    // An option given with an empty text counts as missing too.
    if (v.isEmpty())
        throw UsageError(QStringLiteral("Falta la opción --%1.").arg(name));
    return v;
}

int Options::number(const QString& name, int fallback, int least) const
{
    if (!values.contains(name))
        return fallback;
    bool ok = false;
    const int n = values.value(name).toInt(&ok);
    if (!ok || n < least)
        throw UsageError(QStringLiteral("La opción --%1 necesita un entero de %2 o más.").arg(name).arg(least));
    return n;
}

void parseOptions(Options& into, const QStringList& args, const OptionSet& accepted)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        if (!a.startsWith(QLatin1String("--")))
            throw UsageError(QStringLiteral("Argumento inesperado: %1").arg(a));
        const QString name = a.mid(2);
        if (accepted.flags.contains(name)) {
            into.flags.insert(name);
        } else if (accepted.valued.contains(name)) {
            if (i + 1 >= args.size())
                throw UsageError(QStringLiteral("La opción %1 necesita un valor.").arg(a));
            // The next word is taken as the value even when it starts with "--". A repeated option
            // keeps its last value.
            into.values.insert(name, args[++i]);
        } else {
            throw UsageError(QStringLiteral("Opción desconocida: %1").arg(a));
        }
    }
}

int companyCode(const QString& text)
{
    bool ok = false;
    const int c = text.trimmed().toInt(&ok);
    // Zero and negative codes pass here, unlike in codeOption.
    if (!ok || c < -32768 || c > 32767)
        throw UsageError(QStringLiteral("Código de empresa no válido: %1").arg(text));
    return c;
}

QList<int> companyList(const QString& text)
{
    QList<int> out;
    // "1,,3" gives 1 and 3, and an empty text gives an empty list, so a caller that needs a code
    // checks the count.
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << companyCode(part);
    return out;
}

}   // namespace appserver::admin
