// company add|set|list|remove, and the company's lists: type and prototype.
#include "AdminCommands.h"
#include "AdminStore.h"
#include "CompanyLogo.h"

namespace appserver::admin {

namespace {

qint64 nitOption(const Options& o)
{
    bool ok = false;
    const QString text = o.required("nit").trimmed();
    // Read as 64 bits because a ten-digit number can pass the int limit of 2147483647. The text
    // must be digits throughout: "900.123.456" fails the conversion and is refused, while blanks
    // around the number are trimmed first.
    const qint64 n = text.toLongLong(&ok);
    if (!ok || n < 1)
        throw UsageError(QStringLiteral("La opción --nit necesita el número de identificación tributaria, sin puntos "
                                        "ni dígito de verificación: %1 no lo es.")
                             .arg(text));
    return n;
}

// Takes the whole range of companyCode, -32768 to 32767, whereas the company commands read their
// own --code through codeOption, which starts at 1.
int companyOption(const Options& o) { return companyCode(o.required("company")); }

}   // namespace

// A set only says which names are accepted. Which of them must be present is decided in each
// command, through required or codeOption.
const OptionSet kCompanyAddOptions{{"store", "code", "initials", "name", "nit", "country", "logo"}, {}};
const OptionSet kCompanySetOptions{{"store", "code", "initials", "name", "nit", "country", "logo"}, {"no-logo"}};
const OptionSet kListOptions{{"store"}, {}};
const OptionSet kCompanyRemoveOptions{{"store", "code"}, {"with-data"}};

int addCompany(const Options& o)
{
    // Every option, the logo file included, is read before the store is opened. Wrong input
    // therefore ends the command before existingStore has run its upgrade on the store.
    Company c;
    c.code = codeOption(o, "code");
    c.initials = o.required("initials");
    c.name = o.required("name");
    c.nit = nitOption(o);
    if (o.has("country"))
        c.country = codeOption(o, "country");
    if (o.has("logo"))
        c.logo = readLogo(o.value("logo"));
    StoreAdmin admin = existingStore(o);
    refusedAsInput([&] { admin.addCompany(c); });
    standardOutput() << QStringLiteral("Empresa %1 guardada.\n").arg(c.code) << Qt::flush;
    return 0;
}

int setCompany(const Options& o)
{
    const int code = codeOption(o, "code");
    // A field is set only when its option was given, and an unset field means no change. An option
    // given with an empty text still counts as given, so --name "" goes on to changeCompany, while
    // --nit and --country go through required and refuse an empty text.
    CompanyChange change;
    if (o.has("initials"))
        change.initials = o.value("initials");
    if (o.has("name"))
        change.name = o.value("name");
    if (o.has("nit"))
        change.nit = nitOption(o);
    if (o.has("country"))
        change.country = codeOption(o, "country");
    if (o.has("logo") && o.flag("no-logo"))
        throw UsageError(QStringLiteral("--logo y --no-logo no van juntas."));
    if (o.has("logo"))
        change.logo = readLogo(o.value("logo"));
    // An empty array is a set value, different from leaving the field unset: it passes the check
    // below, so --no-logo alone is enough of a change.
    if (o.flag("no-logo"))
        change.logo = QByteArray();
    // Stops a command with only --store and --code before the store is opened.
    if (!change.initials && !change.name && !change.nit && !change.country && !change.logo)
        throw UsageError(
            QStringLiteral("Nada que cambiar: dé --initials, --name, --nit, --country, --logo o --no-logo."));
    StoreAdmin admin = existingStore(o);
    refusedAsInput([&] { admin.changeCompany(code, change); });
    standardOutput() << QStringLiteral("Empresa %1 cambiada.\n").arg(code) << Qt::flush;
    return 0;
}

int listCompanies(const Options& o)
{
    StoreAdmin admin = existingStore(o);
    printRow(standardOutput(), {"EMPRESA", "INICIALES", "NOMBRE", "NIT", "PAIS", "LOGOTIPO"});
    // A company without a country gets an empty field rather than a shorter row, so LOGOTIPO stays
    // in the sixth column. The logo is shown by its size in bytes, or "no" when it is empty.
    for (const Company& c : admin.companies())
        printRow(standardOutput(),
                 {QString::number(c.code), c.initials, c.name, QString::number(c.nit),
                  c.country ? QString::number(*c.country) : QString(),
                  c.logo.isEmpty() ? QStringLiteral("no") : QStringLiteral("%1 bytes").arg(c.logo.size())});
    standardOutput() << Qt::flush;
    return 0;
}

int removeCompany(const Options& o)
{
    const int code = codeOption(o, "code");
    StoreAdmin admin = existingStore(o);
    // The flag is only passed on; removeCompany of the store decides what it means for the
    // company's data, and a refusal comes back as InputError.
    refusedAsInput([&] { admin.removeCompany(code, o.flag("with-data")); });
    standardOutput() << QStringLiteral("Empresa %1 borrada.\n").arg(code) << Qt::flush;
    return 0;
}

const OptionSet kTypeOptions{{"store", "company", "code", "name"}, {}};
const OptionSet kCompanyListOptions{{"store", "company"}, {}};
const OptionSet kEntryRemoveOptions{{"store", "company", "code"}, {}};
const OptionSet kPrototypeOptions{{"store", "company", "code", "name", "kind"}, {}};

int addType(const Options& o)
{
    // The braces evaluate from left to right, so with several wrong options the company is
    // reported first, then the code, then the name. The last member, the kind that prototypes use,
    // stays empty for a type.
    const CatalogEntry t{companyOption(o), codeOption(o, "code"), o.required("name"), {}};
    StoreAdmin admin = existingStore(o);
    refusedAsInput([&] { admin.addType(t); });
    standardOutput()
        << QStringLiteral("Tipo de indemnización %1 de la empresa %2 guardado.\n").arg(t.code).arg(t.company)
        << Qt::flush;
    return 0;
}

int setType(const Options& o)
{
    const int company = companyOption(o), code = codeOption(o, "code");
    // The name is the only thing a type can change here, so it is required, and no check for an
    // empty change is needed as in setPrototype.
    const QString name = o.required("name");
    StoreAdmin admin = existingStore(o);
    refusedAsInput([&] { admin.renameType(company, code, name); });
    standardOutput() << QStringLiteral("Tipo de indemnización %1 de la empresa %2 cambiado.\n").arg(code).arg(company)
                     << Qt::flush;
    return 0;
}

int listTypes(const Options& o)
{
    const int company = companyOption(o);
    StoreAdmin admin = existingStore(o);
    // Declared outside the lambda because refusedAsInput returns nothing. The list is complete
    // before the header is printed, so a refused company leaves no partial listing on the output.
    QList<CatalogEntry> types;
    refusedAsInput([&] { types = admin.types(company); });
    printRow(standardOutput(), {"TIPO", "NOMBRE"});
    for (const CatalogEntry& t : types)
        printRow(standardOutput(), {QString::number(t.code), t.name});
    standardOutput() << Qt::flush;
    return 0;
}

int removeType(const Options& o)
{
    const int company = companyOption(o), code = codeOption(o, "code");
    StoreAdmin admin = existingStore(o);
    refusedAsInput([&] { admin.removeType(company, code); });
    standardOutput() << QStringLiteral("Tipo de indemnización %1 de la empresa %2 borrado.\n").arg(code).arg(company)
                     << Qt::flush;
    return 0;
}

int addPrototype(const Options& o)
{
    // The kind is "B" only when --kind is absent; --kind "" keeps the empty text and leaves the
    // judgement to addPrototype.
    const CatalogEntry p{companyOption(o), codeOption(o, "code"), o.required("name"), o.value("kind", "B")};
    StoreAdmin admin = existingStore(o);
    refusedAsInput([&] { admin.addPrototype(p); });
    standardOutput() << QStringLiteral("Prototipo %1 de la empresa %2 guardado.\n").arg(p.code).arg(p.company)
                     << Qt::flush;
    return 0;
}

int setPrototype(const Options& o)
{
    const int company = companyOption(o), code = codeOption(o, "code");
    // nullopt stands for an option that was not given, so the store can tell "leave it" from a new
    // text. With --kind alone, name stays nullopt and only the kind is handed over as a change.
    const std::optional<QString> name = o.has("name") ? std::optional<QString>(o.value("name")) : std::nullopt;
    const std::optional<QString> kind = o.has("kind") ? std::optional<QString>(o.value("kind")) : std::nullopt;
    if (!name && !kind)
        throw UsageError(QStringLiteral("Nada que cambiar: dé --name o --kind."));
    StoreAdmin admin = existingStore(o);
    refusedAsInput([&] { admin.changePrototype(company, code, name, kind); });
    standardOutput() << QStringLiteral("Prototipo %1 de la empresa %2 cambiado.\n").arg(code).arg(company) << Qt::flush;
    return 0;
}

int listPrototypes(const Options& o)
{
    const int company = companyOption(o);
    StoreAdmin admin = existingStore(o);
    QList<CatalogEntry> prototypes;
    // Read in full before the header, as in listTypes.
    refusedAsInput([&] { prototypes = admin.prototypes(company); });
    printRow(standardOutput(), {"PROTOTIPO", "NOMBRE", "CLASE"});
    for (const CatalogEntry& p : prototypes)
        printRow(standardOutput(), {QString::number(p.code), p.name, p.kind});
    standardOutput() << Qt::flush;
    return 0;
}

int removePrototype(const Options& o)
{
    const int company = companyOption(o), code = codeOption(o, "code");
    StoreAdmin admin = existingStore(o);
    // A refusal leaves as an exception, so the message below is printed only after the store has
    // accepted the removal.
    refusedAsInput([&] { admin.removePrototype(company, code); });
    standardOutput() << QStringLiteral("Prototipo %1 de la empresa %2 borrado.\n").arg(code).arg(company) << Qt::flush;
    return 0;
}

}   // namespace appserver::admin
