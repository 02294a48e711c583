/*
 * Sets up the lookup button, runs the form's handler on a click, and holds the dataset and
 * connection through non-owning pointers.
 */
#include "TVPField.h"
#include "Application.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "SharedIcon.h"

static void initComponentResources() { Q_INIT_RESOURCE(ovemora); }

TVPField::TVPField(QWidget* parent) : QToolButton(parent)
{
    // The resources must be registered before the icon path is looked up.
    initComponentResources();
    setAutoRaise(true);
    setIcon(sharedIcon(QStringLiteral(":/ovemora/lupa.png")));
    setIconSize(QSize(16, 16));
    setFocusPolicy(Qt::NoFocus);
    // A failing handler (a lookup the server refuses) is reported, not
    // thrown through the button.
    connect(this, &QToolButton::clicked, this, [this] {
        if (OnClick)
            Application().guard([this] { OnClick(*this); });
    });
}

TVPField::~TVPField() = default;

SClientDataSet* TVPField::DataSet() const { return dataSet_.data(); }

void TVPField::setDataSet(SClientDataSet* ds) { dataSet_ = ds; }

void TVPField::setConexion(SDCOMConnection* c) { conexion_ = c; }

// Resolved on each call: a set connection that is later destroyed reads as null, so the form's is
// used again.
SDCOMConnection* TVPField::Conexion() const { return conexion_ ? conexion_.data() : formConnection(this); }
