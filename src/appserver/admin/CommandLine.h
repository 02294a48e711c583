#pragma once
#include "Exceptions.h"
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace appserver::admin {

// A command given the wrong way: its message, then the usage.
class UsageError : public Exception
{
public:
    using Exception::Exception;
};

// Wrong input given the right way (a user code, a password, a company that
// does not exist): its own message, without the usage.
class InputError : public Exception
{
public:
    using Exception::Exception;
};

// The options a command takes: those with a value and the bare flags.
struct OptionSet
{
    QSet<QString> valued;
    QSet<QString> flags;
};

// One command line: the command, its action where it has them ("company
// add"), and its options.
struct Options
{
    QString command;
    QString action;
    QHash<QString, QString> values;
    QSet<QString> flags;

    bool has(const QString& name) const { return values.contains(name); }
    QString value(const QString& name, const QString& fallback = {}) const { return values.value(name, fallback); }
    bool flag(const QString& name) const { return flags.contains(name); }
    QString required(const QString& name) const;
    // An integer option of at least least; fallback when not given.
    int number(const QString& name, int fallback, int least) const;
};

// The arguments after the command (and its action), checked against the
// options it takes.
void parseOptions(Options& into, const QStringList& args, const OptionSet& accepted);

// A company code as the stores keep it (SMALLINT).
int companyCode(const QString& text);
// "1,2,3": company codes.
QList<int> companyList(const QString& text);

}   // namespace appserver::admin
