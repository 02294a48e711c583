#pragma once
#include "OVemoraExport.h"
#include <QObject>
#include <QString>
#include <QVariantMap>

class TVemoraDBgrid;

// Keeps the widths a user gives a grid's columns between sessions, in the
// user's settings under a key of the grid's own (form, grid and login
// user): the given widths are the first layout, the kept ones are put back
// over them whenever the grid lays its columns out again.
class OVEMORA_EXPORT GridColumnWidths : public QObject
{
    Q_OBJECT
public:
    GridColumnWidths(TVemoraDBgrid* grid, const QString& key);

    QString key() const { return key_; }
    // Forgets the kept widths: the columns take their given widths again.
    void restoreGiven();

    // The settings' place of every grid's widths (organization, application).
    static const char* const kOrganization;
    static const char* const kApplication;

private:
    void keep(int column, int width);
    void putBack();

    TVemoraDBgrid* grid_;
    QString key_;
    QVariantMap kept_;   // width by field name
    bool puttingBack_ = false;
};
