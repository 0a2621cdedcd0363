/*
 * Keeps the system locale's short date and long time formats in one cached record and formats or
 * reads dates and times with them. The record is built on first use. SetDateTimeLocale and
 * ResetDateTimeLocale replace it, so later calls follow the new locale.
 */
#include "engine/datetimefmt.h"

#include <QRegularExpression>

namespace {

bool IsCLocale(const QLocale& locale) {
    return locale.language() == QLocale::C || locale.name() == QLatin1String("C");
}

QString ShortDateFormatOf(const QLocale& locale) {
    // The C locale gets fixed formats.
    if (IsCLocale(locale)) return QStringLiteral("M/d/yyyy");
    QString f = locale.dateFormat(QLocale::ShortFormat);
    // Four-digit years, as the desktop's own short dates show them.
    if (!f.contains(QLatin1String("yyyy"))) f.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return f;
}

QString LongTimeFormatOf(const QLocale& locale) {
    if (IsCLocale(locale)) return QStringLiteral("HH:mm:ss");
    QString f = locale.timeFormat(QLocale::LongFormat);
    // "HH:mm:ss t" becomes "HH:mm:ss".
    f.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*$")));  // no time zone
    return f;
}

// The locale and its two formats, worked out once: log lines and date commands use them often.
struct Formats {
    explicit Formats(const QLocale& l)
        : locale(l), shortDate(ShortDateFormatOf(l)), longTime(LongTimeFormatOf(l)) {}
    QLocale locale;
    QString shortDate;
    QString longTime;
};

Formats& Current() {
    // Built from the system locale on the first call only.
    static Formats formats(QLocale::system());
    return formats;
}

}  // namespace

QString ShortDateFormat() {
    return Current().shortDate;
}

QString LongTimeFormat() {
    return Current().longTime;
}

QString ShortDateText(const QDate& date) {
    return Current().locale.toString(date, Current().shortDate);
}

QString LongTimeText(const QTime& time) {
    return Current().locale.toString(time, Current().longTime);
}

QDate ParseShortDate(const QString& text) {
    return Current().locale.toDate(text.trimmed(), Current().shortDate);
}

void SetDateTimeLocale(const QLocale& locale) {
    // Replaces the cached record in place, so every later call uses the new locale.
    Current() = Formats(locale);
}

void ResetDateTimeLocale() {
    Current() = Formats(QLocale::system());
}
