/*
 * Fetches one path below a fixed base address and hands the reply body, or an empty string on any
 * failure, to a callback. get cancels any earlier request, then starts the reply and a single-shot
 * timer. Reading stops once the body passes maxBytes. The reply's end, the timer or that overflow
 * each lead to complete, which calls the callback once.
 */
#include "app/ui/HttpGetterQt.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <utility>

namespace fabricor {

HttpGetterQt::HttpGetterQt(QString base, int timeoutMs, qint64 maxBytes, QObject* parent)
    : QObject(parent), m_base(std::move(base)), m_timeoutMs(timeoutMs), m_maxBytes(maxBytes) {
    while (m_base.endsWith(QLatin1Char('/'))) {
        m_base.chop(1);
    }
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, &HttpGetterQt::onTimeout);
}

HttpGetterQt::~HttpGetterQt() {
    cancel();
}

void HttpGetterQt::get(const std::string& target, Done done) {
    cancel();
    m_body.clear();
    m_done = std::move(done);

    QNetworkRequest request(QUrl(m_base + QString::fromStdString(target), QUrl::StrictMode));
    // As close to a plain HTTP/1.0 exchange as the network access allows: no HTTP/2, one
    // connection closed after the reply, no cookies sent or kept, nothing cached, no compression.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(3);
    request.setRawHeader("Connection", "close");
    request.setRawHeader("Accept-Encoding", "identity");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Fabricor/" FABRICOR_VERSION));

    m_reply = m_manager.get(request);
    // One byte over the limit is buffered so that onReadyRead can tell an overlong reply from one
    // of exactly maxBytes.
    m_reply->setReadBufferSize(m_maxBytes + 1);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpGetterQt::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &HttpGetterQt::onFinished);
    m_limit.start(m_timeoutMs);
}

bool HttpGetterQt::pending() const {
    return !m_reply.isNull();
}

void HttpGetterQt::cancel() {
    m_limit.stop();
    m_done = nullptr;
    if (QNetworkReply* reply = m_reply) {
        // Cleared and disconnected before abort, so a finished signal emitted by abort reaches no
        // handler.
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

bool HttpGetterQt::statusIsSuccess() const {
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A reply with no HTTP status counts as code 0, never a success.
    const int code = status.isValid() ? status.toInt() : 0;
    return code >= 200 && code < 300;
}

void HttpGetterQt::onReadyRead() {
    if (!m_reply) {
        return;
    }
    // At most maxBytes + 1 bytes are ever held: with maxBytes 64 and 60 held, this reads at most
    // 5.
    m_body += m_reply->read(m_maxBytes + 1 - m_body.size());
    if (m_body.size() > m_maxBytes) {
        // Enough: a version line is a few bytes long. Keep the head and stop reading.
        m_body.truncate(m_maxBytes);
        complete(statusIsSuccess() ? m_body.toStdString() : std::string());
    }
}

void HttpGetterQt::onFinished() {
    if (!m_reply) {
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError || !statusIsSuccess()) {
        complete({});
        return;
    }
    m_body += m_reply->read(m_maxBytes - m_body.size());
    complete(m_body.toStdString());
}

void HttpGetterQt::onTimeout() {
    complete({});
}

void HttpGetterQt::complete(std::string body) {
    // The callback is taken before cancel clears m_done, so it may start a new get from inside.
    Done done = std::move(m_done);
    cancel();
    if (done) {
        done(std::move(body));
    }
}

} // namespace fabricor
