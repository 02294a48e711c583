#pragma once
#include <QObject>

// The indemnity-parameter data module: the datasets of the parameter and
// range tables and of their lookups, and the rules that run on their events.
class TDtmNmPinde : public QObject
{
    Q_OBJECT
public:
    explicit TDtmNmPinde(QObject* owner = nullptr);
    ~TDtmNmPinde() override;
};

extern TDtmNmPinde* DtmNmPInde;
