#include "manager/macrolist.h"

#include <cerrno>
#include <cstring>

#include <QFile>

#include "engine/datetimefmt.h"
#include "manager/clock.h"
#include "platform/atomicfile.h"
#include "platform/textcodec.h"

namespace {

// Walks a record from left to right, cutting at the next ":".
class RecordReader {
public:
    explicit RecordReader(QStringView line) : line_(line) {}

    bool atEnd() const { return pos_ >= line_.size(); }
    bool colonFollows() const { return line_.indexOf(u':', pos_) >= 0; }

    // The text up to the next ":", or the rest of the line when none follows.
    QStringView cut() {
        if (atEnd()) return {};
        const qsizetype colon = line_.indexOf(u':', pos_);
        const qsizetype end = colon < 0 ? line_.size() : colon;
        const QStringView field = line_.mid(pos_, end - pos_);
        pos_ = colon < 0 ? line_.size() : colon + 1;
        return field;
    }

    QStringView rest() {
        const QStringView field = atEnd() ? QStringView() : line_.mid(pos_);
        pos_ = line_.size();
        return field;
    }

    // The quoted log file: the opening quote is skipped and the text runs to the next quote
    // followed by ":", so a drive colon never splits it. Without that closing pair the rest of
    // the line is the file (less a final quote).
    QStringView quoted() {
        if (atEnd()) return {};
        // A field without the opening quote was not written by this program: it is cut at
        // its colon like the others, so the fields after it keep their places.
        if (line_.at(pos_) != u'"') return cut();
        ++pos_;
        const qsizetype close = line_.indexOf(u"\":", pos_);
        if (close < 0) {
            QStringView field = rest();
            if (field.endsWith(u'"')) field.chop(1);
            return field;
        }
        const QStringView field = line_.mid(pos_, close - pos_);
        pos_ = close + 2;
        return field;
    }

private:
    QStringView line_;
    qsizetype pos_ = 0;
};

QString Capped(QStringView text, qsizetype capacity) {
    return text.left(capacity).toString();
}

// Hours and minutes of the next run and the stop time get one leading zero when short.
QString TwoDigits(QStringView text) {
    return text.size() < 2 ? QStringLiteral("0").append(text) : text.toString();
}

}  // namespace

SchedFieldViews ParseSchedFieldViews(QStringView line) {
    SchedFieldViews f;
    RecordReader r(line);
    f.name = r.cut();
    f.days = r.cut();
    f.nextHour = r.cut();
    f.nextMinute = r.cut();
    f.repeat = r.cut();
    f.dayOfMonth = r.cut();
    f.logLevel = r.cut();
    f.emptyLog = r.cut();
    f.logFile = r.quoted();
    f.passwordMode = r.cut();
    f.reserved = r.cut();
    f.hotKey = r.cut();
    f.stopHour = r.cut();
    f.stopMinute = r.cut();
    f.recovery = r.cut();
    f.lastRun = r.cut();
    f.startHour = r.cut();
    f.startMinute = r.cut();
    f.scheduleEnabled = r.cut();
    f.trigger = r.cut();
    f.triggerState = r.cut();
    f.groupId = r.cut();
    // A line that stops after the run state's place holds the quick-launch flag there.
    if (r.colonFollows()) {
        f.runState = r.cut();
        if (r.colonFollows()) {
            f.quickLaunch = r.cut();
            f.autoLogon = r.cut();
            f.account = r.cut();
            f.password = r.rest();
        } else {
            f.quickLaunch = r.rest();
        }
    } else {
        f.quickLaunch = r.rest();
    }
    return f;
}

TSchedFields ParseSchedFields(const QString& line) {
    const SchedFieldViews v = ParseSchedFieldViews(line);
    TSchedFields f;
    f.name = v.name.toString();
    f.days = v.days.toString();
    f.nextHour = TwoDigits(v.nextHour);
    f.nextMinute = TwoDigits(v.nextMinute);
    f.repeat = v.repeat.toString();
    f.dayOfMonth = v.dayOfMonth.toString();
    f.reserved = v.reserved.toString();
    f.hotKey = v.hotKey.toString();
    f.passwordMode = Capped(v.passwordMode, 1);
    f.logLevel = Capped(v.logLevel, 1);
    f.emptyLog = Capped(v.emptyLog, 1);
    f.recovery = Capped(v.recovery, 1);
    f.triggerState = v.triggerState.toString();
    f.quickLaunch = Capped(v.quickLaunch, 1);
    f.scheduleEnabled = Capped(v.scheduleEnabled, 1);
    f.runState = Capped(v.runState, 1);
    f.stopHour = Capped(TwoDigits(v.stopHour), 2);
    f.stopMinute = Capped(TwoDigits(v.stopMinute), 2);
    f.startHour = Capped(v.startHour, 2);
    f.startMinute = Capped(v.startMinute, 2);
    f.logFile = v.logFile.toString();
    f.lastRun = v.lastRun.toString();
    f.trigger = v.trigger.toString();
    f.trigger.replace(QChar(kTriggerColon), QChar(u':'));
    f.groupId = v.groupId.toString();
    f.autoLogon = v.autoLogon.toString();
    const qsizetype slash = v.account.indexOf(u'\\');
    if (slash < 0) {
        f.user = v.account.toString();
    } else {
        f.domain = v.account.left(slash).toString();
        f.user = v.account.mid(slash + 1).toString();
    }
    f.password = v.password.toString();
    return f;
}

QString FormatSchedFields(const TSchedFields& f) {
    QString trigger = f.trigger;
    trigger.replace(QChar(u':'), QChar(kTriggerColon));
    // No account is stored as an empty field, not as a lone "\".
    const QString account =
        f.domain.isEmpty() && f.user.isEmpty() ? QString() : f.domain + u'\\' + f.user;
    const QStringList head = {f.name,   f.days,       f.nextHour, f.nextMinute,
                              f.repeat, f.dayOfMonth, f.logLevel, f.emptyLog};
    const QStringList tail = {
        f.passwordMode, f.reserved,  f.hotKey,      f.stopHour,        f.stopMinute, f.recovery,
        f.lastRun,      f.startHour, f.startMinute, f.scheduleEnabled, trigger,      f.triggerState,
        f.groupId,      f.runState,  f.quickLaunch, f.autoLogon,       account,      f.password};
    return head.join(u':') + QStringLiteral(":\"") + f.logFile + QStringLiteral("\":") +
           tail.join(u':');
}

QString DefaultMacroLine(const QString& name, const QString& groupId) {
    return name + QStringLiteral("::00:00:0:0:0:0:\"\":0:::nn:nn:0::00:00:1::H:") + groupId +
           QStringLiteral(":I:N");
}

QString EncodeAccountPassword(const QString& password) {
    QByteArray bytes = EncodeWindows1252(password);
    for (char& b : bytes)
        b = char(~b);
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QString> DecodeAccountPassword(const QString& encoded) {
    const auto result =
        QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!result || encoded.size() % 4 != 0) return std::nullopt;
    QByteArray bytes = *result;
    for (char& b : bytes)
        b = char(~b);
    return DecodeWindows1252(bytes.constData(), bytes.size());
}

QString RecordName(const QString& line) {
    const qsizetype colon = line.indexOf(u':');
    return colon < 0 ? line : line.left(colon);
}

void MacroList::fromBytes(const QByteArray& bytes) {
    int bom = 0;
    const TextEncoding encoding = DecideEncoding(bytes, &bom);
    const QString text = DecodeAs(encoding, bytes.constData() + bom, bytes.size() - bom);
    // Lines end with CR LF, LF or a lone CR; a final line break opens no further line. The
    // text is cut at each LF first, then each piece at its CRs (searches that run fast).
    lines_.clear();
    const QStringView all(text);
    const qsizetype size = all.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype lf = all.indexOf(u'\n', start);
        if (lf < 0) lf = size;
        const QStringView piece = all.mid(start, lf - start);
        qsizetype from = 0;
        for (qsizetype cr; (cr = piece.indexOf(u'\r', from)) >= 0; from = cr + 1)
            lines_.append(piece.mid(from, cr - from).toString());
        // An LF right after a CR belongs to it; at the end of the text only a non-empty
        // remainder is a line.
        if (lf < size ? !piece.endsWith(u'\r') : from < piece.size())
            lines_.append(piece.mid(from).toString());
        start = lf + 1;
    }
}

QByteArray MacroList::toBytes() const {
    QString text;
    for (const QString& line : lines_) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    return QByteArray("\xFF\xFE", 2) + EncodeAs(TextEncoding::Utf16LE, text);
}

bool MacroList::load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        lines_.clear();
        return false;
    }
    fromBytes(file.readAll());
    return true;
}

bool MacroList::save(const QString& path, QString* error) const {
    const QByteArray bytes = toBytes();
    // The backup keeps the library's own permissions: records hold account passwords.
    errno = 0;
    if (tl::ReplaceKeepingBackup(path, bytes, QLatin1String(kMacroBackupSuffix))) return true;
    if (error) {
        const int reason = errno;
        *error = QStringLiteral("Cannot save the macro list to %1").arg(path);
        if (reason != 0)
            *error += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(reason));
    }
    return false;
}

int MacroList::FindMacro(const QString& name) const {
    for (int i = 0; i < lines_.size(); ++i) {
        const QStringView line(lines_.at(i));
        const qsizetype colon = line.indexOf(u':');
        const QStringView recordName = colon < 0 ? line : line.left(colon);
        if (recordName.size() == name.size() &&
            recordName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

TSchedFields MacroList::ReadSchedFields(int index) const {
    if (index < 0 || index >= lines_.size()) return {};
    return ParseSchedFields(lines_.at(index));
}

bool MacroList::WriteSchedFields(int index, const TSchedFields& fields) {
    if (index < 0 || index >= lines_.size()) return false;
    const QString line = FormatSchedFields(fields);
    if (line == lines_.at(index)) return false;
    lines_[index] = line;
    return true;
}

namespace {

// A number field; text that is not a number reads as 0.
qint64 FieldNumber(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

// Hour and minute texts written one after the other and read as one number (09:30 -> 930).
qint64 HhmmValue(const QString& hour, const QString& minute) {
    return FieldNumber(hour + minute);
}

QString TwoDigits(qint64 value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// The first slot next + k * repeat (k >= 1) that is not earlier than the time of day; the
// minute count is not wrapped, so a slot past midnight ends the search.
qint64 NextSlotMinutes(qint64 next, qint64 repeat, qint64 nowMs) {
    const qint64 stepMs = repeat * 60000;
    const qint64 behindMs = nowMs - next * 60000;
    const qint64 steps = behindMs <= stepMs ? 1 : (behindMs + stepMs - 1) / stepMs;
    return next + steps * repeat;
}

}  // namespace

const Clock& MacroList::clock() const {
    return clock_ ? *clock_ : SystemClock::instance();
}

bool MacroList::update(const QString& name, bool refreshAfter,
                       const std::function<void(TSchedFields&)>& change) {
    const int index = FindMacro(name);
    if (index < 0) return false;
    TSchedFields fields = ReadSchedFields(index);
    change(fields);
    WriteSchedFields(index, fields);
    if (refreshAfter) noteRefresh(fields.groupId);
    return true;
}

void MacroList::noteRefresh(const QString& groupId) {
    if (shownGroup_ != QLatin1String(kAllMacrosGroup) && groupId != shownGroup_) return;
    if (deferDepth_ > 0) {
        refreshPending_ = true;
        return;
    }
    if (refresh_) refresh_();
}

void MacroList::beginDeferredRefresh() {
    ++deferDepth_;
}

void MacroList::endDeferredRefresh() {
    if (deferDepth_ == 0 || --deferDepth_ > 0) return;
    if (!refreshPending_) return;
    refreshPending_ = false;
    if (refresh_) refresh_();
}

bool MacroList::MarkRunning(const QString& name, bool manual, const QString& date) {
    return update(name, false, [&](TSchedFields& f) {
        f.runState = manual ? QStringLiteral("M") : QStringLiteral("R");
        f.lastRun = date;
    });
}

bool MacroList::MarkRunning(const QString& name, bool manual, const QDate& date) {
    return MarkRunning(name, manual, ShortDateText(date));
}

bool MacroList::StoreNextRun(const QString& name, const QString& hour, const QString& date,
                             const QString& minute) {
    return update(name, true, [&](TSchedFields& f) {
        f.nextHour = hour;
        f.nextMinute = minute;
        f.lastRun = date;
        f.runState = QStringLiteral("I");
    });
}

bool MacroList::AdvanceNextRun(const QString& name) {
    const qint64 nowMs = clock().now().time().msecsSinceStartOfDay();
    return update(name, true, [&](TSchedFields& f) {
        f.runState = QStringLiteral("F");
        const qint64 repeat = FieldNumber(f.repeat);
        if (repeat <= 0) return;
        const qint64 next = FieldNumber(f.nextHour) * 60 + FieldNumber(f.nextMinute);
        const qint64 slot = NextSlotMinutes(next, repeat, nowMs);
        QString hour = TwoDigits(slot / 60 % 24);
        QString minute = TwoDigits(slot % 60);
        if (f.stopHour != QLatin1String("nn") && !f.stopMinute.isEmpty() &&
            HhmmValue(hour, minute) >= HhmmValue(f.stopHour, f.stopMinute)) {
            hour = f.startHour;
            minute = f.startMinute;
        }
        f.nextHour = hour;
        f.nextMinute = minute;
    });
}

bool MacroList::SetTriggerState(const QString& name, const QString& state) {
    return update(name, false, [&](TSchedFields& f) { f.triggerState = state; });
}

bool MacroList::SetScheduleEnabled(const QString& name, bool enabled) {
    return update(name, true, [&](TSchedFields& f) {
        f.scheduleEnabled = enabled ? QStringLiteral("1") : QStringLiteral("0");
    });
}
