/*
 * Converts between the stored bytes of a picture and a QImage for the exports that need its pixels
 * or another format.
 */
#include "Pictures.h"
#include <QBuffer>

namespace vreport {

QImage decodedPicture(const ImageRun& image)
{
    QImage img;
    // The stated format first; bytes stored under another name still load.
    if (!image.format.isEmpty() && img.loadFromData(image.data, image.format.constData()))
        return img;
    // Without a format, Qt recognizes the type from the bytes; failure leaves img null.
    img.loadFromData(image.data);
    return img;
}

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

bool isJpeg(const ImageRun& image)
{
    return image.format.compare("JPEG", Qt::CaseInsensitive) == 0
           || image.format.compare("JPG", Qt::CaseInsensitive) == 0;
}

}   // namespace vreport
