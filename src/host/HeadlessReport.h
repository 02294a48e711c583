#pragma once
#include "LoginContext.h"
#include <QString>
#include <QStringList>

class ModuleLibrary;

// What `vemora report` is asked to write.
struct ReportRequest
{
    QString format;   // pdf, xlsx or rtf
    QString file;   // replaced when it exists

    // The formats the command writes, in the order its help gives them.
    static QStringList formats();
    // Empty when usable, otherwise the reason (Spanish, for the user).
    QString problem() const;
};

// Writes the module's parameter report with no window shown. The module is
// loaded with the login through its ordinary exports, as for the window (the
// framework's creation logs in, so a refused login fails here), the report it
// registers is prepared for the login's company exactly as its preview shows
// it and written, and the module is unloaded, also when the writing fails.
// Throws Exception with a Spanish text; the file is then left as it was (the
// exports write beside it and rename).
void writeReportWithoutWindow(ModuleLibrary& module, const LoginContext& login, const ReportRequest& request);
