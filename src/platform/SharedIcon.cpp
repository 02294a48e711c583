#include "SharedIcon.h"
#include <QFileInfo>
#include <QHash>
#include <QImageReader>

QPixmap pixmapOfFile(const QString& path)
{
    // Asked to detect the format, Qt loads every image plugin to ask each
    // whether it reads the file, before it tries its own PNG reader: named by
    // the suffix, a PNG is read with no plugin loaded (a start-up's worth).
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    return image.isNull() ? QPixmap(path) : QPixmap::fromImage(std::move(image));
}

QIcon sharedIcon(const QString& path)
{
    // Only the user-interface thread draws icons.
    static QHash<QString, QIcon> icons;
    auto it = icons.constFind(path);
    if (it == icons.constEnd())
        it = icons.insert(path, QIcon(pixmapOfFile(path)));
    return *it;
}
