#pragma once
#include "VReportExport.h"
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

namespace vreport {

// The engine's only view of a dataset: a cursor that it moves and reads.
// Moving the cursor is real: a client whose detail follows its master's
// current row sees every move and re-opens the detail itself.
class VREPORT_EXPORT DataLink
{
public:
    virtual ~DataLink();

    // Called once before a run; opens a closed dataset (it stays open).
    virtual void open() {}
    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;

    virtual bool hasField(const QString& field) const = 0;
    // The field's display text, as the dataset presents it.
    virtual QString fieldText(const QString& field) const = 0;
    virtual QVariant fieldValue(const QString& field) const = 0;
    // The raw bytes of a picture field (PNG, JPEG, BMP... as stored).
    virtual QByteArray blob(const QString& field) const = 0;
};

// The links of one run by the name the definition uses ("QryNmPInde").
// Links are not owned.
using DataLinks = QHash<QString, DataLink*>;

}   // namespace vreport
