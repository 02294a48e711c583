#pragma once
#include "VPlatformExport.h"
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// Every message box of the system goes through here, so that tests can
// record what would be shown and answer it without a person.
enum class MsgKind { Plain, Information, Warning, Error, Confirmation };
enum class MsgButton { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

struct MessageRequest
{
    QString text;
    QString caption;
    MsgKind kind = MsgKind::Plain;
    bool withCancel = false;   // Ok/Cancel, or Yes/No for confirmations
};

// Shows a message box (or hands it to the installed sink) and answers the
// button pressed.
VPLATFORM_EXPORT MsgButton showMessageBox(const MessageRequest& request);
// The same with own captions instead of the standard buttons: the first
// answers Yes, the second No, the third Cancel (also Escape), e.g.
// "Guardar", "Descartar", "Cancelar". A sink gets the request alone.
VPLATFORM_EXPORT MsgButton showMessageBox(const MessageRequest& request, const QStringList& buttonTexts);
// ShowMessage: a plain box with an OK button.
VPLATFORM_EXPORT void ShowMessage(const QString& text);
// An error box (error icon) with an OK button.
VPLATFORM_EXPORT void ShowErrorMessage(const QString& text);

// A sink replaces the real boxes (tests). Returns the previous one; an empty
// function restores the real boxes.
using MessageSink = std::function<MsgButton(const MessageRequest&)>;
VPLATFORM_EXPORT MessageSink setMessageSink(MessageSink sink);
