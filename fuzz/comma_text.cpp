// Comma text: any text splits without fault, and a list written the way the
// application server writes one splits back into the same list.
#include "FuzzInput.h"
#include "NmPindeModule.h"
#include "TextUtils.h"
#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString text = fuzz::Input(data, size).rest();
    const QStringList split = SplitCommaText(text);
    if (text.isEmpty() && !split.isEmpty())
        fuzz::fail("un texto vacío da una lista", fuzz::show(split));

    // The same bytes as a list: items cut at the byte 0x1e. A NUL ends a
    // zero-terminated text, so it never travels inside an item.
    QStringList items = text.split(QChar(0x1e));
    for (QString& item : items)
        item.remove(QChar(u'\0'));
    if (items.size() == 1 && text.isEmpty())
        items.clear();
    const QString line = appserver::toCommaText(items);
    const QStringList back = SplitCommaText(line);
    if (back != items)
        fuzz::fail("la lista no vuelve igual",
                   line + QLatin1Char('\n') + fuzz::show(items) + QLatin1Char('\n') + fuzz::show(back));
    return 0;
}
