#pragma once
// HttpGetter on Qt's network access: asynchronous, bounded in time and in reply size, no cookies,
// no cache, one connection per request.
#include "app/VersionCheck.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

namespace fabricor {

class HttpGetterQt : public QObject, public HttpGetter {
    Q_OBJECT
public:
    // `base` is scheme and host (and port), for example "https://www.example.com".
    explicit HttpGetterQt(QString base = QString::fromUtf8(kMakerWebBase.data(), kMakerWebBase.size()),
                          int timeoutMs = kVersionTimeoutMs, qint64 maxBytes = kVersionReplyLimit,
                          QObject* parent = nullptr);
    ~HttpGetterQt() override;

    void get(const std::string& target, Done done) override;
    bool pending() const override;
    void cancel() override;

    // The network access in use (tests turn proxies off on it).
    QNetworkAccessManager& manager() { return m_manager; }

private:
    void onReadyRead();
    void onFinished();
    void onTimeout();
    // Ends the pending request and hands `body` to its callback.
    void complete(std::string body);
    bool statusIsSuccess() const;

    QString m_base;
    int m_timeoutMs;
    qint64 m_maxBytes;
    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
    QTimer m_limit;
    QByteArray m_body;
    Done m_done;
};

} // namespace fabricor
