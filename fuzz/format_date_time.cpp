// FormatDateTime over any pattern and any day count: no fault, and the
// result stays within what the pattern's letters can produce (the settings'
// own formats nest at most twice).
#include "DateTime.h"
#include "FormatSettings.h"
#include "FuzzInput.h"
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9 || size > 1024)
        return 0;
    // The first byte says how to read the next eight: a day count within
    // the years a store holds, or any double at all (what a peer may send).
    double days;
    std::memcpy(&days, data + 1, sizeof days);
    if ((data[0] & 1) == 0) {
        quint64 bits;
        std::memcpy(&bits, data + 1, sizeof bits);
        // 1 January 100 to 31 December 9999, with a time of day.
        days = -657434.0 + double(bits % 3615900ull) + double((bits >> 40) & 0xffffffull) / double(1ull << 24);
    }
    fuzz::Input in(data + 9, size - 9);
    const QString pattern = in.rest();
    const QString out = FormatDateTime(pattern, TDateTime(days));

    const FormatSettings& fs = formatSettings();
    qsizetype longest = 0;
    for (const QString& f : {fs.shortDateFormat, fs.longDateFormat, fs.shortTimeFormat, fs.longTimeFormat})
        longest = std::max(longest, f.size());
    // Each character gives at most a long name or a nested format twice over.
    const qsizetype bound = (pattern.size() + 1) * (64 + 2 * (longest + 1) * (longest + 64));
    if (out.size() > bound)
        fuzz::fail("el resultado crece sin medida", pattern);
    return 0;
}
