#pragma once
#include "ZIDiDuduvARExport.h"
#include <QList>

class SClientDataSet;

// Before the user leaves a record with unsaved changes (another record,
// another company, closing the window): asks "¿Desea guardar los cambios?"
// with Guardar / Descartar / Cancelar, once for every dataset given that
// has changes (a window's detail rows and its record). Guardar posts them
// in the order given (a refused post is reported and the edit stays),
// Descartar cancels them, Cancelar stays. An edit with nothing typed is
// cancelled without asking, once the others are settled; typed text that
// its field refuses is reported and the user stays with it. Answers
// whether the caller may go on.
ZIDIDUDUVAR_EXPORT bool resolvePendingEdits(const QList<SClientDataSet*>& dataSets);
ZIDIDUDUVAR_EXPORT bool resolvePendingEdit(SClientDataSet* dataSet);

// Posts every dataset given that is being edited, in order; stops at the
// first refusal (reported) and answers false.
ZIDIDUDUVAR_EXPORT bool postPendingEdits(const QList<SClientDataSet*>& dataSets);
// Cancels every dataset given that is being edited, in order; a failure
// is reported and answered false.
ZIDIDUDUVAR_EXPORT bool cancelPendingEdits(const QList<SClientDataSet*>& dataSets);
