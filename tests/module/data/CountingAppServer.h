#pragma once
#include "IAppServer.h"
#include <QHash>
#include <QSet>
#include <QStringList>
#include <memory>

// Passes every request to a real server and keeps a log of them ("fetch
// DtsPNmTinde", "apply DtsPNmPdind", "call BuscarFechaServidor"), the last
// packet's columns of each provider and the last answer of each method. It
// can also make a named request fail, or replace a method's answer, to drive
// the error paths.
class CountingAppServer : public appserver::IAppServer
{
public:
    explicit CountingAppServer(std::shared_ptr<appserver::IAppServer> inner) : inner_(std::move(inner)) {}

    QStringList requests;   // since the last clear
    QHash<QString, QVector<appserver::ColumnDef>> columns;   // by provider
    QHash<QString, QVariant> answers;   // by method
    QSet<QString> failing;   // "fetch X", "call Y", "apply Z"
    QHash<QString, QVariant> replacedAnswers;   // by method: answered instead of the server's

    void clear() { requests.clear(); }

    appserver::Session openSession(const appserver::LoginRequest& request) override
    {
        return inner_->openSession(request);
    }
    void closeSession(const QString& token) override { inner_->closeSession(token); }

    appserver::DataPacket fetch(const QString& token, const QString& provider, const QString& commandText,
                                const QVector<appserver::Param>& params) override
    {
        note(QStringLiteral("fetch ") + provider);
        appserver::DataPacket p = inner_->fetch(token, provider, commandText, params);
        columns[provider] = p.columns;
        return p;
    }

    appserver::ApplyResult applyUpdates(const QString& token, const QString& provider,
                                        const appserver::Delta& delta) override
    {
        note(QStringLiteral("apply ") + provider);
        return inner_->applyUpdates(token, provider, delta);
    }

    QVariant call(const QString& token, const QString& method, QVector<appserver::MethodArg>& args) override
    {
        note(QStringLiteral("call ") + method);
        QVariant v = inner_->call(token, method, args);
        if (replacedAnswers.contains(method))
            v = replacedAnswers.value(method);
        answers[method] = v;
        return v;
    }

private:
    void note(const QString& request)
    {
        requests << request;
        if (failing.contains(request))
            throw appserver::AppServerError(QStringLiteral("Falla simulada: ") + request);
    }

    std::shared_ptr<appserver::IAppServer> inner_;
};
