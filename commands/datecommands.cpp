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
// The parts of the clock as numbers of fixed width: four digits for the year, two for the rest.
enum Part { kYear, kMonth, kDay, kHour, kMinute, kSecond };
constexpr const char* kPartFormats[] = {"yyyy", "MM", "dd", "HH", "mm", "ss"};

template <Part part>
QString PartText(const QDateTime& now) {
    return now.toString(QLatin1String(kPartFormats[part]));
}
// 1 for Sunday to 7 for Saturday.
QString DayOfWeekText(const QDateTime& now) {
    return QString::number(now.date().dayOfWeek() % 7 + 1);
}

constexpr HandlerEntry kDateHandlers[] = {
    {"msGetDate", NowToVariable<DateText>},      {"msGetTime", NowToVariable<TimeText>},
    {"msYear", NowToVariable<PartText<kYear>>},  {"msMon", NowToVariable<PartText<kMonth>>},
    {"msDay", NowToVariable<PartText<kDay>>},    {"msHour", NowToVariable<PartText<kHour>>},
    {"msMin", NowToVariable<PartText<kMinute>>}, {"msSec", NowToVariable<PartText<kSecond>>},
    {"msDOW", NowToVariable<DayOfWeekText>},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kDateHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(dates, Register);
