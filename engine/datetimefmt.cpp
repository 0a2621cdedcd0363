#include "engine/datetimefmt.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

bool IsCLocale(const QLocale& locale) {
    return locale.language() == QLocale::C || locale.name() == QLatin1String("C");
}

}  // namespace

QString ShortDateFormat() {
    static const QString format = [] {
        const QLocale locale = QLocale::system();
        if (IsCLocale(locale)) return QStringLiteral("M/d/yyyy");
        QString f = locale.dateFormat(QLocale::ShortFormat);
        // Four-digit years, as the desktop's own short dates show them.
        if (!f.contains(QLatin1String("yyyy")))
            f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
        return f;
    }();
    return format;
}

QString LongTimeFormat() {
    static const QString format = [] {
        const QLocale locale = QLocale::system();
        if (IsCLocale(locale)) return QStringLiteral("HH:mm:ss");
        QString f = locale.timeFormat(QLocale::LongFormat);
        f.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*$")));  // no time zone
        return f;
    }();
    return format;
}

QString ShortDateText(const QDate& date) {
    return QLocale::system().toString(date, ShortDateFormat());
}

QString LongTimeText(const QTime& time) {
    return QLocale::system().toString(time, LongTimeFormat());
}

QDate ParseShortDate(const QString& text) {
    return QLocale::system().toDate(text.trimmed(), ShortDateFormat());
}
