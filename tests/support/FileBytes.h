#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

// What file holds; empty when it cannot be read.
inline QByteArray readFile(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Puts bytes in file in place of what it held (an old file where an export
// goes); false when it cannot be written.
inline bool writeFile(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
