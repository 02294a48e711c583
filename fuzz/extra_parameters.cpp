// The host's extra parameters, cut by the module's linear parse, against the
// pass-by-pass procedure the host framework defines, run step by step as it
// is written (slow, so the texts are kept short).
#include "ExtraParameters.h"
#include "FuzzInput.h"
#include "TextUtils.h"

namespace {

ExtraParameters stepByStep(QString s)
{
    ExtraParameters r;
    while (!Trim(s).isEmpty()) {
        QString t;
        const QString trimmedS = Trim(s);
        for (qsizetype pos = 0; pos < s.size(); ++pos) {
            const QChar c = s.at(pos);
            if (c != u' ' && c != u'"')
                t += c;
            if (c == u' ' || Trim(t) == trimmedS) {
                r.entries << Trim(t);
                s.remove(0, t.size());
                s = Trim(s);
                break;
            }
            if (c == u'"') {
                s.remove(0, 1);
                const qsizetype q = s.indexOf(u'"') + 1;
                r.entries << (q > 1 ? Trim(s.left(q - 1)) : QString());
                s = Trim(q == 0 ? s : s.mid(q));
                break;
            }
        }
    }
    for (const QString& e : std::as_const(r.entries))
        if (UpperCase(e).startsWith(QLatin1String("AND")))
            r.condition = e;
    return r;
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 2048)
        return 0;
    const QString text = fuzz::Input(data, size).rest();
    const ExtraParameters fast = parseExtraParameters(text);
    const ExtraParameters slow = stepByStep(text);
    if (fast.entries != slow.entries)
        fuzz::fail("las entradas difieren",
                   text + QLatin1Char('\n') + fuzz::show(fast.entries) + QLatin1Char('\n') + fuzz::show(slow.entries));
    if (fast.condition != slow.condition)
        fuzz::fail("la condición difiere",
                   text + QLatin1Char('\n') + fast.condition + QLatin1Char('\n') + slow.condition);
    return 0;
}
