#pragma once
#include "Database.h"
#include <QString>

namespace appserver::store::pg {

// An error of PostgreSQL. The SQLSTATE tells a cancelled statement or a
// refused write from other failures.
class PgError : public StoreError
{
public:
    PgError(const QString& message, const QString& sqlState, bool internals = false);
    ~PgError() override;
    const QString& sqlState() const { return state_; }
    bool isUniqueViolation() const override { return state_ == QLatin1String("23505"); }
    bool isInterrupt() const override { return isCancelled(); }
    bool isCancelled() const { return state_ == QLatin1String("57014"); }   // statement_timeout, cancel
    bool isReadOnlyViolation() const { return state_ == QLatin1String("25006"); }
    bool isPermissionDenied() const { return state_ == QLatin1String("42501"); }

private:
    QString state_;
};

}   // namespace appserver::store::pg
