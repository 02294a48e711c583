#pragma once
#include <QString>

// The embedded demo: an SQLite store with demo data under
// $XDG_DATA_HOME/vemora/, created on first use, and the login to open it.
struct DemoLogin
{
    QString alias;   // the SQLite file
    QString user;
    QString password;   // read from a file readable by its owner only
    int company = 0;
};

DemoLogin prepareDemoLogin();
