/*
 * Loads qtbase_es from Qt's translations folder into a translator owned by the application object,
 * which must already exist.
 */
#include "QtTexts.h"
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool installSpanishQtTexts()
{
    auto* qtbase = new QTranslator(QCoreApplication::instance());
    if (!qtbase->load(QStringLiteral("qtbase_es"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete qtbase;
        return false;
    }
    return QCoreApplication::installTranslator(qtbase);
}
