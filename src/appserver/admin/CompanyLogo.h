#pragma once
#include <QByteArray>
#include <QString>

namespace appserver::admin {

// The largest logo taken: the report header prints it a few centimetres
// wide, and every opening of the company reads it whole.
constexpr qint64 kMaxLogoBytes = 512 * 1024;
constexpr int kMaxLogoSide = 4000;

// A company logo from a PNG or JPEG file, as BMP_REPO keeps it: the file's
// own bytes, once they are known to be a picture of that kind that reads
// whole and is not too large. Throws InputError with the reason.
QByteArray readLogo(const QString& path);

}   // namespace appserver::admin
