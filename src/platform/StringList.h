#pragma once
#include "VPlatformExport.h"
#include <QStringList>

// A string list with identity: where one object keeps a reference to another
// object's list (the lookup's title list, the host's parameter list), both
// see the same list, so it is an object and not a value.
class VPLATFORM_EXPORT TStringList
{
public:
    TStringList() = default;
    explicit TStringList(QStringList lines) : lines_(std::move(lines)) {}

    int count() const { return int(lines_.size()); }
    bool isEmpty() const { return lines_.isEmpty(); }
    const QString& operator[](int i) const { return lines_.at(i); }
    QString& operator[](int i) { return lines_[i]; }
    void add(const QString& s) { lines_.append(s); }
    void clear() { lines_.clear(); }
    void assign(const QStringList& lines) { lines_ = lines; }
    const QStringList& lines() const { return lines_; }
    // All lines, each ended by a line break.
    QString text() const;

private:
    QStringList lines_;
};
