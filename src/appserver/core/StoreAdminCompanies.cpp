// The companies and their lists (indemnity types, prototypes) of
// StoreAdmin.
#include "AdminText.h"
#include "AdminTransaction.h"
#include "StoreAdmin.h"

namespace appserver {

using store::Statement;

namespace {

// The sizes of GN_EMPRE's, NM_TINDE's and NM_TPROT's columns.
constexpr int kInitialsSize = 10;
constexpr int kCompanyNameSize = 80;
constexpr int kEntryNameSize = 40;
// A tax id is a whole number kept in a DOUBLE PRECISION column: exact up
// to 15 digits.
constexpr qint64 kMaxNit = 999999999999999LL;

// The upper limit is the largest 16-bit signed integer, matching the Int16 the codes are read back
// as. Zero is refused too, so a default-constructed Company or CatalogEntry does not pass without
// a code.
void checkCode(const QString& subject, int code)
{
    if (code < 1 || code > 32767)
        throw AppServerError(QStringLiteral("%1 debe estar entre 1 y 32767; no %2.").arg(subject).arg(code));
}

// The bounds are inclusive: 1 and 999999999999999 pass, 0 and 1000000000000000 do not. The limit
// keeps the conversion to double in addCompany() and changeCompany() exact.
void checkNit(qint64 nit)
{
    if (nit < 1 || nit > kMaxNit)
        throw AppServerError(QStringLiteral("El NIT de la empresa debe ser un número entero de 1 a 15 cifras."));
}

// No country is valid; one that is given follows the same range as the other codes.
void checkCountry(const std::optional<int>& country)
{
    if (country)
        checkCode(QStringLiteral("El código del país"), *country);
}

// One capital letter: "B" marks a base of the indemnity, which the
// parameter record's prototype lookup offers.
QString prototypeKind(const QString& kind)
{
    // Blanks around the letter are dropped before the size is checked: " b " gives "B", while "",
    // "BB" and "1" are refused. The size is tested first because k[0] needs a character to look
    // at.
    const QString k = kind.trimmed().toUpper();
    if (k.size() != 1 || k[0] < QLatin1Char('A') || k[0] > QLatin1Char('Z'))
        throw AppServerError(
            QStringLiteral("La clase del prototipo es una letra (B para las bases de la indemnización); no \"%1\".")
                .arg(kind));
    return k;
}

// An unset country becomes a null QVariant, so that it is kept apart from a number; companies()
// gives it back as unset.
QVariant countryValue(const std::optional<int>& country) { return country ? QVariant(*country) : QVariant(); }

// An empty picture is stored as null, not as a blob of no bytes. In changeCompany() this is how a
// logo is removed: the field is given, but empty.
QVariant logoValue(const QByteArray& logo) { return logo.isEmpty() ? QVariant() : QVariant(logo); }

QString trimmedText(const Statement& s, int col) { return s.value(col, FieldType::String).toString().trimmed(); }

}   // namespace

// Wraps one count in its own transaction, so it is for callers outside one; the methods here that
// already have a transaction use requireCompany().
bool StoreAdmin::companyExists(int code)
{
    AdminTransaction t(*db_);
    const bool found = count(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE WHERE COD_EMPR = ?"), {code}) > 0;
    t.commit();
    return found;
}

// Opens no transaction: called inside the caller's, it makes the check part of the same unit as
// the statements that follow.
void StoreAdmin::requireCompany(int code)
{
    if (count(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE WHERE COD_EMPR = ?"), {code}) == 0)
        throw AppServerError(QStringLiteral("La empresa %1 no existe.").arg(code));
}

// Stops at the first unknown company, in the order given; an empty list passes.
void StoreAdmin::checkCompaniesExist(const QList<int>& companies)
{
    AdminTransaction t(*db_);
    for (int c : companies)
        requireCompany(c);
    t.commit();
}

// Refuses a code that is taken, unlike addUser(), which replaces: an existing company may have
// parameters, types and grants hanging from its code.
void StoreAdmin::addCompany(const Company& c)
{
    checkCode(QStringLiteral("El código de la empresa"), c.code);
    checkLabel(QStringLiteral("El nombre corto de la empresa"), c.initials, kInitialsSize);
    checkLabel(QStringLiteral("El nombre de la empresa"), c.name, kCompanyNameSize);
    checkNit(c.nit);
    checkCountry(c.country);
    AdminTransaction t(*db_);
    // Asked before the INSERT so that a duplicate is answered with a message that names the
    // company and the command to use.
    if (count(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE WHERE COD_EMPR = ?"), {c.code}) > 0)
        throw AppServerError(QStringLiteral("La empresa %1 ya existe; cámbiela con company set.").arg(c.code));
    db_->run(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, BMP_REPO, NIT_EMPR, PAI_EMPR) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {c.code, c.initials, c.name, logoValue(c.logo), double(c.nit), countryValue(c.country)});
    t.commit();
}

// Each field given is checked before the transaction opens, then written by an UPDATE of its own.
// With no field given it still confirms that the company exists. An unset country means "leave
// it", so this call cannot turn a stored country back into none.
void StoreAdmin::changeCompany(int code, const CompanyChange& change)
{
    if (change.initials)
        checkLabel(QStringLiteral("El nombre corto de la empresa"), *change.initials, kInitialsSize);
    if (change.name)
        checkLabel(QStringLiteral("El nombre de la empresa"), *change.name, kCompanyNameSize);
    if (change.nit)
        checkNit(*change.nit);
    checkCountry(change.country);
    AdminTransaction t(*db_);
    requireCompany(code);
    // The column name goes into the SQL text because a placeholder can stand only for a value. It
    // comes from the literals below, never from input; the value itself is bound.
    const auto set = [&](const char* column, const QVariant& value) {
        db_->run(QStringLiteral("UPDATE GN_EMPRE SET %1 = ? WHERE COD_EMPR = ?").arg(QLatin1String(column)),
                 {value, code});
    };
    if (change.initials)
        set("INI_EMPR", *change.initials);
    if (change.name)
        set("NOM_EMPR", *change.name);
    if (change.nit)
        set("NIT_EMPR", double(*change.nit));
    if (change.country)
        set("PAI_EMPR", *change.country);
    if (change.logo)
        set("BMP_REPO", logoValue(*change.logo));
    t.commit();
}

// Returns the companies in order of code, with initials and name stripped of surrounding blanks.
QList<Company> StoreAdmin::companies()
{
    AdminTransaction t(*db_);
    QList<Company> out;
    Statement& s = db_->cached(QStringLiteral(
        "SELECT COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR, BMP_REPO FROM GN_EMPRE ORDER BY COD_EMPR"));
    while (s.step()) {
        Company c;
        c.code = s.value(0, FieldType::Int16).toInt();
        c.initials = trimmedText(s, 1);
        c.name = trimmedText(s, 2);
        // The column holds a double; within the 15 digits checkNit() allows, the cast gives back
        // the same whole number, 900123456.0 becoming 900123456.
        c.nit = qint64(s.value(3, FieldType::Float).toDouble());
        // Null is tested first, so a missing country stays unset and does not turn into 0.
        if (!s.isNull(4))
            c.country = s.value(4, FieldType::Int16).toInt();
        if (!s.isNull(5))
            c.logo = s.value(5, FieldType::Blob).toByteArray();
        out << c;
    }
    s.reset();
    t.commit();
    return out;
}

// Does not ask whether the company exists: an unknown code gives four zeros, not an error.
CompanyRows StoreAdmin::rowsOf(int company)
{
    AdminTransaction t(*db_);
    const CompanyRows r = countRows(company);
    t.commit();
    return r;
}

// Shared by rowsOf() and removeCompany(), each of which calls it within its own transaction. Types
// and prototypes are not counted, since they do not prevent a removal.
CompanyRows StoreAdmin::countRows(int company)
{
    CompanyRows r;
    r.parameters = count(QStringLiteral("SELECT COUNT(*) FROM NM_PINDE WHERE COD_EMPR = ?"), {company});
    r.ranges = count(QStringLiteral("SELECT COUNT(*) FROM NM_PDIND WHERE COD_EMPR = ?"), {company});
    r.grants = count(QStringLiteral("SELECT COUNT(*) FROM GN_UEMPR WHERE COD_EMPR = ?"), {company});
    r.notes = count(QStringLiteral("SELECT COUNT(*) FROM GN_NOTAS WHERE COD_EMPR = ?"), {company});
    return r;
}

void StoreAdmin::removeCompany(int code, bool withData)
{
    AdminTransaction t(*db_);
    requireCompany(code);
    // Counted in the transaction that also deletes, so the decision and the removal belong
    // together. One note is enough to refuse without withData; a company with only types and
    // prototypes goes either way.
    const CompanyRows rows = countRows(code);
    if (rows.any() && !withData)
        throw AppServerError(
            QStringLiteral("La empresa %1 tiene %2 registro(s) de parámetros, %3 rango(s), %4 usuario(s) "
                           "con acceso y %5 nota(s); no se borra. Con --with-data se borran también.")
                .arg(code)
                .arg(rows.parameters)
                .arg(rows.ranges)
                .arg(rows.grants)
                .arg(rows.notes));
    // The rows that name the company go first and its GN_EMPRE row last. The table names are
    // literals put into the text, as a placeholder cannot stand for a table. A new table keyed by
    // COD_EMPR has to be added here, or its rows would outlive the company.
    for (const char* table : {"NM_PDIND", "NM_PINDE", "GN_UEMPR", "GN_NOTAS", "NM_TINDE", "NM_TPROT", "GN_EMPRE"})
        db_->run(QStringLiteral("DELETE FROM %1 WHERE COD_EMPR = ?").arg(QLatin1String(table)), {code});
    t.commit();
}

void StoreAdmin::addType(const CatalogEntry& type)
{
    checkCode(QStringLiteral("El código del tipo de indemnización"), type.code);
    checkLabel(QStringLiteral("El nombre del tipo de indemnización"), type.name, kEntryNameSize);
    AdminTransaction t(*db_);
    requireCompany(type.company);
    // The code is unique within a company, not across them: type 1 may exist in company 1 and in
    // company 2.
    if (count(QStringLiteral("SELECT COUNT(*) FROM NM_TINDE WHERE COD_EMPR = ? AND COD_TIND = ?"),
              {type.company, type.code}))
        throw AppServerError(
            QStringLiteral("El tipo de indemnización %1 de la empresa %2 ya existe.").arg(type.code).arg(type.company));
    db_->run(QStringLiteral("INSERT INTO NM_TINDE (COD_EMPR, NOM_TIND, COD_TIND) VALUES (?, ?, ?)"),
             {type.company, type.name, type.code});
    t.commit();
}

void StoreAdmin::renameType(int company, int code, const QString& name)
{
    checkLabel(QStringLiteral("El nombre del tipo de indemnización"), name, kEntryNameSize);
    AdminTransaction t(*db_);
    requireCompany(company);
    db_->run(QStringLiteral("UPDATE NM_TINDE SET NOM_TIND = ? WHERE COD_EMPR = ? AND COD_TIND = ?"),
             {name, company, code});
    // No row changed means there is no such type. Giving a type the name it already has still
    // counts as one row, so that is not an error.
    if (db_->changes() == 0)
        throw AppServerError(
            QStringLiteral("El tipo de indemnización %1 de la empresa %2 no existe.").arg(code).arg(company));
    t.commit();
}

void StoreAdmin::removeType(int company, int code)
{
    AdminTransaction t(*db_);
    requireCompany(company);
    // NM_PDIND refers to the type through COD_RANG, not through a column named COD_TIND. The use
    // is counted before the DELETE so that the message can say how many ranges hold the type.
    const int used =
        count(QStringLiteral("SELECT COUNT(*) FROM NM_PDIND WHERE COD_EMPR = ? AND COD_RANG = ?"), {company, code});
    if (used > 0)
        throw AppServerError(
            QStringLiteral("El tipo de indemnización %1 lo usan %2 rango(s) de la empresa %3; no se borra.")
                .arg(code)
                .arg(used)
                .arg(company));
    db_->run(QStringLiteral("DELETE FROM NM_TINDE WHERE COD_EMPR = ? AND COD_TIND = ?"), {company, code});
    // requireCompany() has already ruled out a missing company, so zero rows here means that the
    // type itself is missing.
    if (db_->changes() == 0)
        throw AppServerError(
            QStringLiteral("El tipo de indemnización %1 de la empresa %2 no existe.").arg(code).arg(company));
    t.commit();
}

// An unknown company throws, so an empty list means a company without types. The kind stays empty,
// as it belongs to prototypes.
QList<CatalogEntry> StoreAdmin::types(int company)
{
    AdminTransaction t(*db_);
    requireCompany(company);
    QList<CatalogEntry> out;
    Statement& s =
        db_->cached(QStringLiteral("SELECT COD_TIND, NOM_TIND FROM NM_TINDE WHERE COD_EMPR = ? ORDER BY COD_TIND"));
    s.bind(1, company);
    while (s.step())
        out.push_back({company, s.value(0, FieldType::Int16).toInt(), trimmedText(s, 1), {}});
    s.reset();
    t.commit();
    return out;
}

void StoreAdmin::addPrototype(const CatalogEntry& prototype)
{
    checkCode(QStringLiteral("El código del prototipo"), prototype.code);
    checkLabel(QStringLiteral("El nombre del prototipo"), prototype.name, kEntryNameSize);
    // The normalised letter is what gets stored, so "b" and "B" are the same kind to whoever reads
    // it.
    const QString kind = prototypeKind(prototype.kind);
    AdminTransaction t(*db_);
    requireCompany(prototype.company);
    if (count(QStringLiteral("SELECT COUNT(*) FROM NM_TPROT WHERE COD_EMPR = ? AND COD_PROT = ?"),
              {prototype.company, prototype.code}))
        throw AppServerError(
            QStringLiteral("El prototipo %1 de la empresa %2 ya existe.").arg(prototype.code).arg(prototype.company));
    db_->run(QStringLiteral("INSERT INTO NM_TPROT (COD_EMPR, COD_PROT, NOM_PROT, TIP_PROT) VALUES (?, ?, ?, ?)"),
             {prototype.company, prototype.code, prototype.name, kind});
    t.commit();
}

// Changes the name, the kind or both; what is not given stays. Both are checked before the
// transaction opens, so a bad kind also keeps a good name from being written.
void StoreAdmin::changePrototype(int company, int code, const std::optional<QString>& name,
                                 const std::optional<QString>& kind)
{
    if (name)
        checkLabel(QStringLiteral("El nombre del prototipo"), *name, kEntryNameSize);
    const QString k = kind ? prototypeKind(*kind) : QString();
    AdminTransaction t(*db_);
    requireCompany(company);
    // Existence is asked beforehand and not read from changes() as in renameType(): with neither
    // name nor kind given, no UPDATE runs and there would be no count to read.
    if (count(QStringLiteral("SELECT COUNT(*) FROM NM_TPROT WHERE COD_EMPR = ? AND COD_PROT = ?"), {company, code})
        == 0)
        throw AppServerError(QStringLiteral("El prototipo %1 de la empresa %2 no existe.").arg(code).arg(company));
    if (name)
        db_->run(QStringLiteral("UPDATE NM_TPROT SET NOM_PROT = ? WHERE COD_EMPR = ? AND COD_PROT = ?"),
                 {*name, company, code});
    if (kind)
        db_->run(QStringLiteral("UPDATE NM_TPROT SET TIP_PROT = ? WHERE COD_EMPR = ? AND COD_PROT = ?"),
                 {k, company, code});
    t.commit();
}

void StoreAdmin::removePrototype(int company, int code)
{
    AdminTransaction t(*db_);
    requireCompany(company);
    // A prototype is in use when a parameter record of the same company has its code in PRO_BASE;
    // a record of another company with that code does not hold it.
    if (count(QStringLiteral("SELECT COUNT(*) FROM NM_PINDE WHERE COD_EMPR = ? AND PRO_BASE = ?"), {company, code}))
        throw AppServerError(
            QStringLiteral("El prototipo %1 es la base de los parámetros de la empresa %2; no se borra.")
                .arg(code)
                .arg(company));
    db_->run(QStringLiteral("DELETE FROM NM_TPROT WHERE COD_EMPR = ? AND COD_PROT = ?"), {company, code});
    if (db_->changes() == 0)
        throw AppServerError(QStringLiteral("El prototipo %1 de la empresa %2 no existe.").arg(code).arg(company));
    t.commit();
}

// Returns all kinds, each entry with its letter; picking out the bases is left to the caller.
QList<CatalogEntry> StoreAdmin::prototypes(int company)
{
    AdminTransaction t(*db_);
    requireCompany(company);
    QList<CatalogEntry> out;
    Statement& s = db_->cached(
        QStringLiteral("SELECT COD_PROT, NOM_PROT, TIP_PROT FROM NM_TPROT WHERE COD_EMPR = ? ORDER BY COD_PROT"));
    s.bind(1, company);
    while (s.step())
        out.push_back({company, s.value(0, FieldType::Int16).toInt(), trimmedText(s, 1), trimmedText(s, 2)});
    s.reset();
    t.commit();
    return out;
}

}   // namespace appserver
