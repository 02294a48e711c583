#pragma once
#include "Database.h"

namespace appserver {

// A transaction of the administration, which works on every company's rows:
// a store that enforces the grants itself shows them only to a transaction
// granted them.
class AdminTransaction
{
public:
    explicit AdminTransaction(store::Database& db) : t_(db) { db.grantEveryCompany(); }
    void commit() { t_.commit(); }

private:
    store::Transaction t_;
};

}   // namespace appserver
