#pragma once
#include <QString>
#include <QTemporaryDir>

// A temporary folder for a test's files (SQLite stores, exported reports).
class TestDir
{
public:
    TestDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// The folder of the committed test fixtures.
QString fixturePath(const QString& name);
