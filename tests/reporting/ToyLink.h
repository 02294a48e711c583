#pragma once
#include "DataLink.h"
#include <QVariantMap>
#include <QVector>
#include <functional>

// An in-memory dataset behind a data link: rows of named values and a real
// cursor. afterScroll runs on every move, as a client's rule would, so a
// detail can follow its master.
class ToyLink : public vreport::DataLink
{
public:
    QVector<QVariantMap> rows;
    QStringList columns;   // the fields of a link that may have no rows
    int cursor = 0;
    int opens = 0;
    std::function<void()> afterScroll;

    explicit ToyLink(QVector<QVariantMap> r = {}) : rows(std::move(r)) {}

    void open() override { ++opens; }
    void first() override
    {
        cursor = 0;
        moved();
    }
    void next() override
    {
        if (cursor < rows.size())
            ++cursor;
        moved();
    }
    bool eof() const override { return cursor >= rows.size(); }
    bool hasField(const QString& f) const override
    {
        return columns.contains(f) || (!rows.isEmpty() && rows.front().contains(f));
    }
    QString fieldText(const QString& f) const override { return fieldValue(f).toString(); }
    QVariant fieldValue(const QString& f) const override { return eof() ? QVariant() : rows[cursor].value(f); }
    QByteArray blob(const QString& f) const override { return fieldValue(f).toByteArray(); }

private:
    void moved()
    {
        if (afterScroll && !eof())
            afterScroll();
    }
};
