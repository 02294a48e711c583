// The host's extra parameters, cut by the module's linear parse, against the
// pass-by-pass procedure the host framework defines, run step by step as it
// is written (slow, so the texts are kept short).
#include "FuzzInput.h"
#include "LiteralExtraParameters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 2048)
        return 0;
    const QString text = fuzz::Input(data, size).rest();
    // The load parses no blank text (the procedure would leave the blanks
    // as its condition).
    if (Trim(text).isEmpty())
        return 0;
    const ExtraParameters fast = parseExtraParameters(text);
    const ExtraParameters slow = literalExtraParameters(text);
    if (fast.entries != slow.entries)
        fuzz::fail("las entradas difieren",
                   text + QLatin1Char('\n') + fuzz::show(fast.entries) + QLatin1Char('\n') + fuzz::show(slow.entries));
    if (fast.condition != slow.condition)
        fuzz::fail("la condición difiere",
                   text + QLatin1Char('\n') + fast.condition + QLatin1Char('\n') + slow.condition);
    return 0;
}
