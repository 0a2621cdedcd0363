/*
 * Fetches an http or https address into memory through a nested QEventLoop, so the caller waits
 * while events keep being processed. Size is checked three times: the announced Content-Length
 * when metadata arrives, the growing body on each readyRead, and a last read once the loop ends. A
 * single-shot QTimer aborts the reply on timeout. Flags set by the lambdas decide the result, with
 * timeout first, then size, then a network error, which alone keeps the server's response text.
 */
#include "manager/download.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

// The server's text for the failure question: status line, then the body as far as it came.
QString ResponseText(QNetworkReply* reply, const QByteArray& body) {
    QString text;
    // No status exists when no HTTP response came; the text is then only the body, or empty.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        text = QStringLiteral("HTTP %1 %2")
                   .arg(status.toInt())
                   .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    }
    if (!body.isEmpty()) {
        // A blank line separates the status line from the body.
        if (!text.isEmpty()) text += QStringLiteral("\r\n\r\n");
        text += QString::fromUtf8(body);
    }
    return text;
}

}  // namespace

DownloadResult DownloadScript(const QString& address, const DownloadLimits& limits) {
    DownloadResult result;
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.error = QStringLiteral("Not an http or https address");
        return result;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Redirects that would go from https to http are not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(limits.maxRedirects);
    QNetworkReply* reply = manager.get(request);

    QByteArray body;
    bool tooLarge = false;
    bool timedOut = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // The lambdas capture locals by reference; each connection uses the loop as its context, so it
    // is dropped when the loop is destroyed at the end of the function.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        // Reads at most one byte past the limit, e.g. maxBytes 10 with 8 bytes held reads up to 3,
        // and reaching 11 is enough to prove the body too large.
        body += reply->read(limits.maxBytes + 1 - body.size());
        if (body.size() > limits.maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Without a Content-Length header no early refusal happens; the running count still
        // applies.
        if (length.isValid() && length.toLongLong() > limits.maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(limits.timeoutMs);
    // A reply that has already finished would not emit finished again, so the loop is skipped.
    if (!reply->isFinished()) loop.exec();
    timer.stop();
    // Picks up data still buffered when finished arrived; skipped after an abort.
    if (!tooLarge && !timedOut) body += reply->read(limits.maxBytes + 1 - body.size());
    tooLarge = tooLarge || body.size() > limits.maxBytes;

    // toInt of a missing attribute gives 0, matching "no response".
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (timedOut) {
        result.error = QStringLiteral("No answer within %1 ms").arg(limits.timeoutMs);
    } else if (tooLarge) {
        result.error = QStringLiteral("The file is larger than %1 bytes").arg(limits.maxBytes);
    } else if (reply->error() != QNetworkReply::NoError) {
        // Only here is the server's text kept, for the question from RetrieveFailedQuestion.
        result.error = reply->errorString();
        result.serverResponse = ResponseText(reply, body);
    } else {
        result.ok = true;
        result.data = body;
    }
    // The reply is deleted before its local manager goes out of scope.
    delete reply;
    return result;
}

QString RetrieveFailedQuestion(const QString& address) {
    // Both phrases are translated in the "Download" context; the address sits between them
    // unchanged.
    return QCoreApplication::translate("Download", "Unable to retrieve") + u' ' + address +
           QStringLiteral("\r\n") +
           QCoreApplication::translate("Download", "View server response?");
}
