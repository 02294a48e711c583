#include "StoreAdmin.h"
#include "DemoData.h"
#include "Migrations.h"
#include "SqliteDb.h"

namespace appserver {

using store::SqliteDb;
using store::Statement;

// The administration works on every company's rows, which a store that
// enforces the grants itself shows only to a transaction granted them.
class AdminTransaction
{
public:
    explicit AdminTransaction(store::Database& db) : t_(db) { db.grantEveryCompany(); }
    void commit() { t_.commit(); }

private:
    store::Transaction t_;
};

namespace {
bool isCodeCharacter(char32_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// ASCII only: Unicode's upper case would turn "ß" into "SS", another user.
char32_t asciiUpper(char32_t c)
{
    return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c;
}

// Control characters, and the two separators that break a line as a
// newline does.
bool breaksAText(char32_t c)
{
    const QChar::Category k = QChar::category(c);
    return k == QChar::Other_Control || k == QChar::Separator_Line || k == QChar::Separator_Paragraph;
}

QString shown(char32_t c)
{
    if (c == ' ')
        return QStringLiteral("el espacio");
    if (breaksAText(c))
        return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("\"%1\"").arg(QString::fromUcs4(&c, 1));
}

// The type follows the company code in the login line, where a blank would
// split it.
void checkType(const QString& type)
{
    const QList<uint> t = type.toUcs4();
    if (t.isEmpty() || t.size() > StoreAdmin::kUserTypeSize)
        throw AppServerError(QStringLiteral("El tipo de usuario debe tener uno o dos caracteres."));
    for (char32_t c : t)
        if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control)
            throw AppServerError(
                QStringLiteral("El tipo de usuario no admite espacios ni caracteres de control (%1).").arg(shown(c)));
}

void checkName(const QString& name)
{
    const QList<uint> n = name.toUcs4();
    if (name.trimmed().isEmpty())
        throw AppServerError(QStringLiteral("El nombre del usuario no puede estar vacío."));
    if (n.size() > StoreAdmin::kUserNameSize)
        throw AppServerError(QStringLiteral("El nombre del usuario tiene %1 caracteres; el máximo es %2.")
                                 .arg(n.size())
                                 .arg(StoreAdmin::kUserNameSize));
    for (char32_t c : n)
        if (breaksAText(c))
            throw AppServerError(
                QStringLiteral("El nombre del usuario no puede llevar caracteres de control (%1).").arg(shown(c)));
}
} // namespace

QString StoreAdmin::userCode(const QString& code)
{
    const QList<uint> in = code.toUcs4();
    if (in.isEmpty() || in.size() > kUserCodeSize)
        throw AppServerError(QStringLiteral("El código de usuario debe tener entre 1 y 8 caracteres."));
    QString out;
    for (char32_t c : in) {
        const char32_t u = asciiUpper(c);
        if (!isCodeCharacter(u))
            throw AppServerError(QStringLiteral("El código de usuario solo admite letras de la A a la Z, dígitos, "
                                                "\"_\", \"-\" y \".\"; no admite %1.")
                                     .arg(shown(c)));
        out += QChar(char16_t(u));
    }
    return out;
}

void StoreAdmin::checkNewUser(const NewUser& user)
{
    userCode(user.code);
    checkName(user.name);
    checkType(user.type);
}

StoreAdmin::StoreAdmin(std::unique_ptr<store::Database> db) : db_(std::move(db)) {}

StoreAdmin::StoreAdmin(const QString& sqliteFile)
    : StoreAdmin(std::make_unique<SqliteDb>(sqliteFile, SqliteDb::Mode::ReadWrite))
{
}

StoreAdmin::~StoreAdmin() = default;
StoreAdmin::StoreAdmin(StoreAdmin&&) noexcept = default;
StoreAdmin& StoreAdmin::operator=(StoreAdmin&&) noexcept = default;

int StoreAdmin::schemaVersion()
{
    return store::schemaVersion(*db_);
}

int StoreAdmin::upgrade()
{
    return store::migrate(*db_);
}

void StoreAdmin::addUser(const NewUser& user, const QString& password, HashCost cost)
{
    checkNewUser(user);
    const QString code = userCode(user.code);
    if (password.isEmpty())
        throw AppServerError(QStringLiteral("La contraseña no puede estar vacía."));
    const QString hash = hashPassword(password, cost);
    AdminTransaction t(*db_);
    db_->run(QStringLiteral("DELETE FROM GN_USUAR WHERE COD_USUA = ?"), {code});
    db_->run(QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, CLA_USUA, TIP_USUA, EST_USUA) "
                             "VALUES (?, ?, ?, ?, 'S')"),
        {code, user.name, hash, user.type});
    db_->run(QStringLiteral("DELETE FROM GN_UEMPR WHERE COD_USUA = ?"), {code});
    writeCompanyGrants(code, user.companies);
    t.commit();
}

void StoreAdmin::setPassword(const QString& code, const QString& password, HashCost cost)
{
    if (password.isEmpty())
        throw AppServerError(QStringLiteral("La contraseña no puede estar vacía."));
    db_->run(QStringLiteral("UPDATE GN_USUAR SET CLA_USUA = ? WHERE COD_USUA = ?"),
        {hashPassword(password, cost), userCode(code)});
    if (db_->changes() == 0)
        throw AppServerError(QStringLiteral("El usuario %1 no existe.").arg(code));
}

void StoreAdmin::setActive(const QString& code, bool active)
{
    db_->run(QStringLiteral("UPDATE GN_USUAR SET EST_USUA = ? WHERE COD_USUA = ?"),
        {active ? QStringLiteral("S") : QStringLiteral("N"), userCode(code)});
}

void StoreAdmin::grantCompanies(const QString& code, const QList<int>& companies)
{
    AdminTransaction t(*db_);
    writeCompanyGrants(userCode(code), companies);
    t.commit();
}

void StoreAdmin::writeCompanyGrants(const QString& code, const QList<int>& companies)
{
    for (int company : companies) {
        db_->run(QStringLiteral("DELETE FROM GN_UEMPR WHERE COD_USUA = ? AND COD_EMPR = ?"), {code, company});
        db_->run(QStringLiteral("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES (?, ?)"), {code, company});
    }
}

void StoreAdmin::addProgram(const QString& name, const QString& path)
{
    AdminTransaction t(*db_);
    db_->run(QStringLiteral("DELETE FROM GN_PROGR WHERE NOM_PROG = ?"), {name});
    db_->run(QStringLiteral("INSERT INTO GN_PROGR (NOM_PROG, PAT_PROG) VALUES (?, ?)"), {name, path});
    t.commit();
}

void StoreAdmin::grantProgram(const QString& code, const QString& program)
{
    const QString c = userCode(code);
    AdminTransaction t(*db_);
    db_->run(QStringLiteral("DELETE FROM GN_UPROG WHERE COD_USUA = ? AND NOM_PROG = ?"), {c, program});
    db_->run(QStringLiteral("INSERT INTO GN_UPROG (COD_USUA, NOM_PROG) VALUES (?, ?)"), {c, program});
    t.commit();
}

bool StoreAdmin::hasDemoData()
{
    AdminTransaction t(*db_);
    Statement& s = db_->cached(QStringLiteral("SELECT COUNT(*) FROM GN_EMPRE"));
    s.step();
    const bool any = s.value(0, FieldType::Int32).toInt() > 0;
    s.reset();
    t.commit();
    return any;
}

void StoreAdmin::addDemoData()
{
    if (hasDemoData())
        return;
    AdminTransaction t(*db_);
    writeDemoData(*db_);
    t.commit();
}

void StoreAdmin::runScript(const QString& sql)
{
    db_->execScript(sql);
    db_->forgetSchema();
}

} // namespace appserver
