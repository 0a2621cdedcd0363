// Date and time texts in the user's formats: the short date format and the long time format
// of the system locale. The C/POSIX locale gets "M/d/yyyy" and "HH:mm:ss".
#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTime>

QString ShortDateFormat();
QString LongTimeFormat();
QString ShortDateText(const QDate& date);
QString LongTimeText(const QTime& time);
// Reads a date written in the short date format; an invalid date when it is none.
QDate ParseShortDate(const QString& text);

// The locale the texts follow: the system's until one is set (tests pin one).
void SetDateTimeLocale(const QLocale& locale);
void ResetDateTimeLocale();
