/*
 * Runs GET requests through two network managers, one per pool, so each pool keeps its own
 * connections. Get builds the request with basic authentication, the transfer time-out, manual
 * redirects and no cache, and counts it as running in its pool. The finished slot uncounts it,
 * fills a THttpResult and calls done. AbortAll disconnects and aborts every reply, so no callback
 * runs afterwards, and zeroes both counts.
 */
#include "cameras/camerahttp.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

using namespace Qt::StringLiterals;

QString THttpResult::ErrorText() const {
    // For example, status 401 with reason "Unauthorized" gives "401 Unauthorized".
    return Answered ? QString::number(Status) + u' ' + Reason : u"Timeout"_s;
}

TCameraHttp::TCameraHttp(QObject* parent) : QObject(parent) {
    for (auto*& manager : Managers) {
        manager = new QNetworkAccessManager(this);
        // A camera sits on the local network: no proxy sees its password.
        manager->setProxy(QNetworkProxy::NoProxy);
    }
}

TCameraHttp::~TCameraHttp() {
    AbortAll();
}

QUrl TCameraHttp::Url(const QString& address, const QString& path) {
    // Tolerant mode: the address and path are joined as given, with no escaping.
    return QUrl(u"http://"_s + address + path, QUrl::TolerantMode);
}

QByteArray TCameraHttp::Authorization(const QString& user, const QString& password) {
    // Basic scheme: "user:password" in UTF-8, base64-encoded.
    return "Basic " + (user + u':' + password).toUtf8().toBase64();
}

void TCameraHttp::Get(TPool pool, const TCameraAccess& access, const QString& path, TDone done) {
    QNetworkRequest request(Url(access.IPAddress, path));
    request.setRawHeader("Authorization", Authorization(access.User, access.Password));
    request.setTransferTimeout(TimeoutMs);
    // A redirect would carry the credentials elsewhere: it counts as an answer of its own.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = Managers[pool]->get(request);
    ++Counts[pool];
    connect(reply, &QNetworkReply::finished, this, [this, reply, pool, done = std::move(done)] {
        --Counts[pool];
        THttpResult result;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without an HTTP response, for example after the transfer time-out, the status is invalid
        // or 0, so Answered stays false.
        result.Answered = status.isValid() && status.toInt() > 0;
        result.Status = status.toInt();
        result.Reason = QString::fromLatin1(
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        result.Complete = reply->error() == QNetworkReply::NoError;
        if (reply->isOpen())
            result.Body = reply->readAll();
        // Deferred because the reply is still emitting its own finished signal.
        reply->deleteLater();
        if (done)
            done(result);
    });
}

int TCameraHttp::Running(TPool pool) const {
    return Counts[pool];
}

void TCameraHttp::AbortAll() {
    for (QNetworkAccessManager* manager : Managers)
        for (QNetworkReply* reply : manager->findChildren<QNetworkReply*>()) {
            // Disconnected before abort, since abort emits finished, which would otherwise run the
            // callback and decrement the count again.
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    Counts[Control] = Counts[Pictures] = 0;
}
