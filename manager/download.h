// Download of a script named by an "http://" or "https://" command line into memory. The wait
// keeps processing events and is bounded; redirects are followed (never from https to http);
// a body larger than the limit is refused. Needs a QCoreApplication.
#pragma once

#include <QByteArray>
#include <QString>

struct DownloadLimits {
    int timeoutMs = 30000;
    qint64 maxBytes = 16 * 1024 * 1024;
    int maxRedirects = 10;
};

struct DownloadResult {
    bool ok = false;
    QByteArray data;         // the body when ok
    int httpStatus = 0;      // 0 when no response came
    QString error;           // why it failed
    QString serverResponse;  // the server's response text on failure (may be empty)
};

DownloadResult DownloadScript(const QString& address, const DownloadLimits& limits = {});

// The question asked when a download failed: "Unable to retrieve" + " " + address + CR LF +
// "View server response?".
QString RetrieveFailedQuestion(const QString& address);
