#pragma once
#include "CommandLine.h"
#include "Database.h"
#include "StoreAdmin.h"
#include <QTextStream>

namespace appserver::admin {

// The store of a command that changes or lists what is in it: --store,
// which must exist already (a typing error must not make a new, empty
// store), at the current schema.
StoreAdmin existingStore(const Options& o);

// Runs a change of the store; a refusal of its input (a company that does
// not exist, a name too long) is InputError, with the store's own words.
template <typename Change>
void refusedAsInput(Change&& change)
{
    try {
        change();
    } catch (const store::StoreError&) {
        throw;
    } catch (const AppServerError& e) {
        throw InputError(e.message());
    }
}

// A listing: a header line, then one line a row, the fields separated by
// tabs, as a script reads them.
void printRow(QTextStream& out, const QStringList& fields);

// What the commands print, flushed by each before it ends.
QTextStream& standardOutput();

// "--code 5" as a code of 1 to 32767.
int codeOption(const Options& o, const QString& name);

}   // namespace appserver::admin
