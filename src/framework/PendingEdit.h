#pragma once
#include "ZIDiDuduvARExport.h"

class SClientDataSet;

// Before the user leaves a record with unsaved changes (another record,
// another company, closing the window): asks "¿Desea guardar los cambios?"
// with Guardar / Descartar / Cancelar. Guardar posts (a refused post is
// reported and the edit stays), Descartar cancels, Cancelar stays. An edit
// with nothing typed is cancelled without asking; typed text that its field
// refuses is reported and the user stays with it. Answers whether the
// caller may go on.
ZIDIDUDUVAR_EXPORT bool resolvePendingEdit(SClientDataSet* dataSet);
