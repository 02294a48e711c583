#pragma once
#include "AppServerCore.h"
#include "StoreAdmin.h"
#include "ExpectThrowText.h"
#include "TempDir.h"
#include <gtest/gtest.h>
#include <span>
#include <string>

// A real SQLite store in a temporary folder with the demo data, the
// company-4 fixture, and two users: ANA (companies 1 and 2, type "A") and
// LUIS (company 3, type "B"). Hashes use the minimal cost to keep tests fast.
class AppServerTest : public ::testing::Test
{
public:
    static appserver::LoginRequest request(const QString& user, const QString& password);
    static QVector<appserver::Param> company(int code, const QString& name = "P_COD_EMPR");

protected:
    static constexpr const char* kAnaPassword = "clave de Ana";
    static constexpr const char* kLuisPassword = "Luis#2024";

    void SetUp() override;

    std::shared_ptr<appserver::IAppServer> server(const appserver::ServerOptions& options = {});
    appserver::Session login(appserver::IAppServer& s, const QString& user, const QString& password);
    appserver::Session loginAna(appserver::IAppServer& s) { return login(s, "ana", kAnaPassword); }

    TestDir dir;
    QString file;
};

// Deltas built from a fetched packet, as a client dataset would send them.
namespace deltas {
appserver::RowChange modify(const appserver::DataPacket& p, const appserver::Row& old,
                            const QVector<QPair<QString, QVariant>>& edits);
appserver::RowChange remove(const appserver::Row& old);
appserver::RowChange insert(const appserver::DataPacket& p, const QVector<QPair<QString, QVariant>>& values);
appserver::Delta of(const appserver::DataPacket& p, QVector<appserver::RowChange> changes);
// A new range as the editor's post stamps it for ANA; a null company leaves
// COD_EMPR unset.
appserver::RowChange newRange(const appserver::DataPacket& p, double infAnos, double supAnos, double infSmlv,
                              double supSmlv, int rango = 1, const QVariant& company = 1);
}   // namespace deltas

// The server's text when another user changed or deleted the row.
inline const QString kConflictText = QStringLiteral("El registro fue modificado o eliminado por otro usuario.");

// A delta a provider must refuse, and the class and text of the refusal
// (as errorOf tells them).
struct Refusal
{
    const char* what;
    QString provider;
    appserver::Delta delta;
    std::string error;
};
// Applies each case's delta for the session: each must be refused as it says.
void expectRefusals(appserver::IAppServer& s, const QString& session, std::span<const Refusal> cases);

// The class and the text of the error a call raises, as a client tells them
// apart ("no error" when it raises none).
template <class F>
std::string errorOf(F&& call)
{
    try {
        call();
    } catch (const appserver::RecordConflictError& e) {
        return "conflict: " + e.message().toStdString();
    } catch (const appserver::SessionError& e) {
        return "session: " + e.message().toStdString();
    } catch (const appserver::AppServerError& e) {
        return "error: " + e.message().toStdString();
    } catch (const Exception& e) {
        return "other: " + e.message().toStdString();
    }
    return "no error";
}
