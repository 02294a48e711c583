#pragma once
#include "ZIDiDuduvARExport.h"
#include <QKeySequence>
#include <QString>

// A key as the system's Spanish keyboard names it ("Ctrl+Mayús+Retroceso",
// "Alt+AvPág"): the menus show these, as the README's key table does,
// instead of the toolkit's own words, which call Retroceso "Borrar" and
// change with the installed translations.
ZIDIDUDUVAR_EXPORT QString menuKeyText(const QKeySequence& key);
