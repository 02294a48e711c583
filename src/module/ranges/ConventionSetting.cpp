/*
 * Keeps the bound convention as a keyword in QSettings, under a key built from the login user's
 * code, and offers it in a combo box. The box carries the enum value as item data, and both
 * preselecting and reading go through that data, not through the item's position. The key is built
 * at each call, so gStCodiUsua must already hold the user when a setting is read or saved.
 */
#include "ConventionSetting.h"
#include "Ugnnorma.h"
#include <QComboBox>
#include <QSettings>

namespace {

QString key()
{
    // One setting per login user: two clerks at one desktop keep their own.
    return QStringLiteral("rangos/convencion/") + gStCodiUsua.trimmed().toUpper();
}

const char* const kOrganization = "Vemora";
const char* const kApplication = "VErUrora";

}   // namespace

ranges::BoundConvention savedConvention()
{
    ranges::BoundConvention c = ranges::BoundConvention::LowerIncluded;
    const QSettings settings{QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication)};
    ranges::conventionFromKeyword(settings.value(key()).toString(), &c);
    return c;
}

void saveConvention(ranges::BoundConvention convention)
{
    QSettings settings{QString::fromLatin1(kOrganization), QString::fromLatin1(kApplication)};
    settings.setValue(key(), ranges::conventionKeyword(convention));
}

QComboBox* conventionSelector(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    for (auto c : {ranges::BoundConvention::LowerIncluded, ranges::BoundConvention::BothIncluded}) {
        QString name = ranges::conventionName(c);
        // Needs a name of at least one character.
        name[0] = name[0].toUpper();
        box->addItem(name, int(c));
    }
    box->setCurrentIndex(box->findData(int(savedConvention())));
    // The signal activated fires only for a choice by the user, so setting the index above, or
    // later from code, writes nothing to the settings.
    QObject::connect(box, &QComboBox::activated, box, [box] { saveConvention(selectedConvention(box)); });
    return box;
}

ranges::BoundConvention selectedConvention(const QComboBox* selector)
{
    return ranges::BoundConvention(selector->currentData().toInt());
}
