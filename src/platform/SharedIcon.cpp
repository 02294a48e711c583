#include "SharedIcon.h"
#include <QHash>

QIcon sharedIcon(const QString& path)
{
    // Only the user-interface thread draws icons.
    static QHash<QString, QIcon> icons;
    auto it = icons.constFind(path);
    if (it == icons.constEnd())
        it = icons.insert(path, QIcon(path));
    return *it;
}
