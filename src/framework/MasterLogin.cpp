/*
 * Logs the user in and settles which company the session works with. openMasterLogin connects,
 * reads the companies granted to the user and checks the one asked for in gStParEmp against them.
 * A refusal closes the dataset and the connection and throws the reason; the session's globals and
 * the application's tag are set only after the company is accepted.
 */
#include "MasterLogin.h"
#include "Application.h"
#include "Exceptions.h"
#include "SClientDataSet.h"
#include "SDCOMConnection.h"
#include "Ugnnorma.h"
#include <QGuiApplication>

namespace {

// The password check is slow on purpose: the user sees that it works.
class WaitCursor
{
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore; a copy of this
    // object would restore twice.
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QVector<GrantedCompany> readCompanies(SClientDataSet& ds)
{
    // Closed first so that open() reads the list anew, even if the dataset was already open.
    ds.close();
    ds.open();
    QVector<GrantedCompany> out;
    TField* code = ds.FieldByName(QStringLiteral("COD_EMPR"));
    TField* name = ds.FieldByName(QStringLiteral("NOM_EMPR"));
    for (ds.first(); !ds.eof(); ds.next())
        out.push_back({code->AsInteger(), name->AsString().trimmed()});
    return out;
}

bool granted(const QVector<GrantedCompany>& companies, int code)
{
    for (const GrantedCompany& c : companies)
        if (c.code == code)
            return true;
    return false;
}

// Asked only for a company the user was not granted, so that the message
// says which of the two it is. A server that cannot tell (one without the
// method) leaves the refusal as it was: no access.
bool companyExists(SDCOMConnection& connection, int code)
{
    QVector<appserver::MethodArg> args{{QVariant(code), false}};
    try {
        return connection.callMethod(QStringLiteral("ExisteEmpresa"), args).toBool();
    } catch (const appserver::AppServerError&) {
        // Counting the company as existing makes refusal() fall through to its message about
        // access.
        return true;
    }
}

QString refusal(SDCOMConnection& connection, const MasterLogin& login, const QString& user, const QString& asked,
                bool number)
{
    if (login.companies.isEmpty())
        return QStringLiteral("El usuario %1 no tiene acceso a ninguna empresa.").arg(user);
    // Without a valid number login.company is just 0, so the server is not asked about it.
    if (number && !companyExists(connection, login.company))
        return QStringLiteral("La empresa %1 no existe.").arg(login.company);
    return QStringLiteral("El usuario %1 no tiene acceso a la empresa %2.")
        .arg(user, asked.isEmpty() ? QStringLiteral("(vacía)") : asked);
}

}   // namespace

MasterLogin openMasterLogin(SDCOMConnection& connection, SClientDataSet& userCompanies)
{
    {
        // The block gives the cursor back as soon as the connection is made, or when connecting
        // throws.
        WaitCursor wait;
        connection.setConnected(true);
    }
    const appserver::Session session = connection.session();

    MasterLogin login;
    login.companies = readCompanies(userCompanies);
    const QString asked = gStParEmp.trimmed();
    bool number = false;
    // An empty or non-numeric text such as "12a" leaves number false and is refused; "007" is read
    // as 7, and gStCodiEmpr then holds "7".
    login.company = asked.toInt(&number);
    if (!number || !granted(login.companies, login.company)) {
        // The reason is worked out before disconnecting, because it may need to ask the server
        // whether the company exists.
        const QString why = refusal(connection, login, session.userCode, asked, number);
        userCompanies.close();
        connection.setConnected(false);
        throw Exception(why);
    }

    gStCodiUsua = session.userCode;
    gStPassUsua = gStParPas;
    gStCodiEmpr = QString::number(login.company);
    gStTipoUsuario = session.userType;
    Application().setTag(login.company);
    return login;
}
