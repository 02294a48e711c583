#pragma once
#include <QByteArray>
#include <QString>

namespace vreport {

// Replaces the file with the bytes, or leaves an existing file as it was
// when the write fails; throws Exception with a Spanish text then.
void writeOutputFile(const QString& file, const QByteArray& bytes);

// The text of a failed export of a file.
QString cannotWriteMessage(const QString& file, const QString& reason);

}   // namespace vreport
