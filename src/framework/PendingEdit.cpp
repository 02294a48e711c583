#include "PendingEdit.h"
#include "Application.h"
#include "Dialogs.h"
#include "SClientDataSet.h"

bool resolvePendingEdit(SClientDataSet* ds)
{
    if (!ds || (ds->State() != TDataSetState::dsEdit && ds->State() != TDataSetState::dsInsert))
        return true;
    // Text still in a control counts as typed: the controls write it now.
    // Text the field refuses is reported, and the user stays with it.
    if (!Application().guard([ds] { emit ds->updatingRecord(); }))
        return false;
    if (!ds->Modified()) {
        ds->cancel();
        return true;
    }
    MessageRequest question;
    question.text = QStringLiteral("¿Desea guardar los cambios?");
    question.kind = MsgKind::Confirmation;
    question.withCancel = true;
    const QStringList answers = {QStringLiteral("Guardar"), QStringLiteral("Descartar"), QStringLiteral("Cancelar")};
    switch (showMessageBox(question, answers)) {
    case MsgButton::Yes:
        // A refused post keeps the edit: the error is shown and the user stays.
        return Application().guard([ds] { ds->post(); });
    case MsgButton::No:
        ds->cancel();
        return true;
    default:
        return false;
    }
}
