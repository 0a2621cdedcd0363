#include "manager/sessionlock.h"

#include <QProcess>

bool SessionLockedHint() {
    // The session of this process when logind gave it one, else the caller's display session.
    const QString session = qEnvironmentVariableIsEmpty("XDG_SESSION_ID")
                                ? QStringLiteral("auto")
                                : qEnvironmentVariable("XDG_SESSION_ID");
    QProcess loginctl;
    loginctl.start(QStringLiteral("loginctl"),
                   {QStringLiteral("show-session"), session, QStringLiteral("-p"),
                    QStringLiteral("LockedHint"), QStringLiteral("--value")});
    if (!loginctl.waitForFinished(2000) || loginctl.exitCode() != 0) return false;
    return loginctl.readAllStandardOutput().trimmed() == "yes";
}
