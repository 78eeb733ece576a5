#pragma once

#include "cameras/cameraaccess.h"

#include <QObject>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// The outcome of one GET to a camera.
struct THttpResult {
    // An HTTP status line came back.
    bool Answered = false;
    int Status = 0;
    QString Reason;
    QByteArray Body;
    // The transfer ended without an error: the body is whole.
    bool Complete = false;
    // "200 OK"-style text of a status, or "Timeout" when no status came.
    QString ErrorText() const;
};

// GET requests to an IP camera: "http://" + address + path with the user and password as basic
// authentication in the header, the status code and text, and a transfer time-out. Everything
// is asynchronous: the main thread only starts requests and takes their results. The watchdog
// and the pan requests use one connection pool, the pictures another, so that hanging pictures
// never hold up the watchdog.
class TCameraHttp : public QObject {
    Q_OBJECT
public:
    enum TPool { Control, Pictures };
    using TDone = std::function<void(const THttpResult&)>;

    explicit TCameraHttp(QObject* parent = nullptr);
    ~TCameraHttp() override;

    // Starts a request; done runs on this object's thread when it ends, unless it was aborted.
    void Get(TPool pool, const TCameraAccess& access, const QString& path, TDone done);
    // Requests under way in the pool.
    int Running(TPool pool) const;
    // Ends every request without calling back.
    void AbortAll();

    static QUrl Url(const QString& address, const QString& path);
    static QByteArray Authorization(const QString& user, const QString& password);

    // Milliseconds without any transfer after which a request is given up.
    int TimeoutMs = 90000;

private:
    QNetworkAccessManager* Managers[2];
    int Counts[2] = {0, 0};
};
