/*
 * Takes a logo through ever dearer checks (a plain file, its size on disk, the bytes read, the
 * format, the dimensions, a full decode) and returns the bytes as they were read, never encoded
 * again; a check that fails throws InputError.
 */
#include "CompanyLogo.h"
#include "CommandLine.h"
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace appserver::admin {

QByteArray readLogo(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw InputError(QStringLiteral("El logotipo %1 no existe o no es un archivo.").arg(path));
    // The size told is rounded up to whole KiB: a file of 524289 bytes, one over the limit, shows
    // as (524289 + 1023) / 1024 = 513 against 512, not as 512 against 512.
    if (info.size() > kMaxLogoBytes)
        throw InputError(QStringLiteral("El logotipo %1 ocupa %2 KiB; el máximo es %3 KiB.")
                             .arg(path)
                             .arg((info.size() + 1023) / 1024)
                             .arg(kMaxLogoBytes / 1024));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw InputError(QStringLiteral("No se pudo leer el logotipo %1.").arg(path));
    // One byte past the limit is asked for, so a file that grew after its size was taken is still
    // caught, without reading all of it.
    const QByteArray bytes = f.read(kMaxLogoBytes + 1);
    if (bytes.size() > kMaxLogoBytes)
        throw InputError(QStringLiteral("El logotipo %1 pasa de %2 KiB.").arg(path).arg(kMaxLogoBytes / 1024));

    // The kind by the content, never by the name; the size before decoding,
    // so that a small file cannot unpack into a huge picture.
    QBuffer buffer;
    // The checks below run on these bytes in memory, not on the file again, so what is returned is
    // what was checked.
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg")
        throw InputError(QStringLiteral("El logotipo %1 no es una imagen PNG ni JPEG.").arg(path));
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxLogoSide || size.height() > kMaxLogoSide)
        throw InputError(QStringLiteral("El logotipo %1 mide %2×%3 píxeles; el máximo es %4 de cada lado.")
                             .arg(path)
                             .arg(size.width())
                             .arg(size.height())
                             .arg(kMaxLogoSide));
    // The decoded picture is dropped; decoding only shows that the data after the header reads
    // too.
    if (reader.read().isNull())
        throw InputError(
            QStringLiteral("El logotipo %1 no se puede leer como imagen (%2).").arg(path, reader.errorString()));
    return bytes;
}

}   // namespace appserver::admin
