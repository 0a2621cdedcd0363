// Date and time commands: the current date, time and their parts from the local clock (the
// engine's clock, which tests set).
#include <QDateTime>

#include "commands/commands.h"
#include "engine/commandcontext.h"
#include "engine/datetimefmt.h"

namespace {

template <QString (*Text)(const QDateTime&)>
void NowToVariable(CommandContext& e, const QString& params, tVarArray& vars) {
    e.PutVariable(params, Text(e.now()), vars);
}

QString DateText(const QDateTime& now) {
    return ShortDateText(now.date());
}
QString TimeText(const QDateTime& now) {
    return LongTimeText(now.time());
}
QString YearText(const QDateTime& now) {
    return now.toString(QStringLiteral("yyyy"));
}
QString MonthText(const QDateTime& now) {
    return now.toString(QStringLiteral("MM"));
}
QString DayText(const QDateTime& now) {
    return now.toString(QStringLiteral("dd"));
}
QString HourText(const QDateTime& now) {
    return now.toString(QStringLiteral("HH"));
}
QString MinuteText(const QDateTime& now) {
    return now.toString(QStringLiteral("mm"));
}
QString SecondText(const QDateTime& now) {
    return now.toString(QStringLiteral("ss"));
}
// 1 for Sunday to 7 for Saturday.
QString DayOfWeekText(const QDateTime& now) {
    return QString::number(now.date().dayOfWeek() % 7 + 1);
}

constexpr HandlerEntry kDateHandlers[] = {
    {"msGetDate", NowToVariable<DateText>},  {"msGetTime", NowToVariable<TimeText>},
    {"msYear", NowToVariable<YearText>},     {"msMon", NowToVariable<MonthText>},
    {"msDay", NowToVariable<DayText>},       {"msHour", NowToVariable<HourText>},
    {"msMin", NowToVariable<MinuteText>},    {"msSec", NowToVariable<SecondText>},
    {"msDOW", NowToVariable<DayOfWeekText>},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kDateHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(dates, Register);
