#include "DemoSetup.h"
#include "Exceptions.h"

// Filled in by the application-server work (store, demo data).
DemoLogin prepareDemoLogin()
{
    throw Exception(QStringLiteral("La demostración todavía no está disponible."));
}
