/*
 * Converts instance-channel requests and replies to and from byte payloads, and wraps a payload
 * in, or takes it out of, a length-prefixed frame. Request kinds and their keywords share one
 * table used both to parse and to format, and reply statuses share another the same way, so a word
 * added to a table is read and written alike.
 */
#include "manager/instancerequest.h"

#include <QtEndian>

#include "platform/textcodec.h"

namespace {

struct Keyword {
    InstanceRequestKind kind;
    const char* word;
    bool takesText;  // the word is a prefix and the text follows it
};

// Exact words are compared whole and prefix words by startsWith; no word is a prefix of another,
// so table order does not change which kind matches.
constexpr Keyword kKeywords[] = {
    {InstanceRequestKind::Activate, "ACTIVATE", false},
    {InstanceRequestKind::Reread, "REREAD", false},
    {InstanceRequestKind::StopScheduler, "STOPSCHEDULER", false},
    {InstanceRequestKind::Run, "RUN ", true},
    {InstanceRequestKind::StartScheduler, "STARTSCHEDULER:", true},
};

struct StatusWord {
    InstanceStatus status;
    const char* word;
};

constexpr StatusWord kStatusWords[] = {
    {InstanceStatus::Ok, "OK"},
    {InstanceStatus::NotFound, "NOTFOUND"},
    {InstanceStatus::Refused, "REFUSED"},
    {InstanceStatus::Error, "ERROR"},
};

InstanceRequest Invalid(const char* why) {
    return {InstanceRequestKind::Invalid, QString::fromLatin1(why)};
}

}  // namespace

InstanceRequest ParseInstanceRequest(const QByteArray& payload) {
    // Checked first so the NUL and UTF-8 scans never run over an oversize payload.
    if (payload.size() > kMaxInstancePayload) return Invalid("request too large");
    if (payload.contains('\0')) return Invalid("request holds a NUL character");
    if (!IsValidUtf8(payload.constData(), payload.size())) return Invalid("request is not UTF-8");
    for (const Keyword& k : kKeywords) {
        const QByteArray word(k.word);
        if (k.takesText ? !payload.startsWith(word) : payload != word) continue;
        // For example "RUN backup now" gives kind Run with text "backup now"; "RUN" without the
        // space matches nothing and is unknown.
        InstanceRequest request{k.kind, QString::fromUtf8(payload.mid(word.size()))};
        if (k.kind == InstanceRequestKind::StartScheduler && request.text.isEmpty())
            return Invalid("STARTSCHEDULER without a data folder");
        return request;
    }
    return Invalid("unknown request");
}

QByteArray FormatInstanceRequest(const InstanceRequest& request) {
    for (const Keyword& k : kKeywords)
        if (k.kind == request.kind)
            return QByteArray(k.word) + (k.takesText ? request.text.toUtf8() : QByteArray());
    return {};
}

QByteArray FormatInstanceReply(const InstanceReply& reply) {
    for (const StatusWord& s : kStatusWords)
        if (s.status == reply.status) return QByteArray(s.word) + '\n' + reply.text.toUtf8();
    // A status missing from the table, such as NoInstance or NoReply, goes out as ERROR.
    return QByteArray("ERROR\n") + reply.text.toUtf8();
}

InstanceReply ParseInstanceReply(const QByteArray& payload) {
    // A payload without a line feed gives -1, which the lf >= 0 test rejects: "OK" alone is
    // malformed while "OK\n" is Ok with empty text.
    const qsizetype lf = payload.indexOf('\n');
    const QByteArray word = payload.left(lf);
    for (const StatusWord& s : kStatusWords)
        if (lf >= 0 && word == s.word) return {s.status, QString::fromUtf8(payload.mid(lf + 1))};
    return {InstanceStatus::Error, QStringLiteral("malformed reply")};
}

QByteArray EncodeInstanceFrame(const QByteArray& payload) {
    QByteArray frame(4, '\0');
    // For example a 5-byte payload gets the prefix 00 00 00 05.
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    return frame + payload;
}

FrameState TakeInstanceFrame(QByteArray& buffer, QByteArray* payload, qsizetype maxPayload) {
    if (buffer.size() < 4) return FrameState::NeedMore;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    // Compared as 64-bit values so a length near 2^32 cannot wrap, and tested before completeness
    // so an oversize frame is refused without waiting for its bytes.
    if (qint64(length) > qint64(maxPayload)) return FrameState::TooLarge;
    if (buffer.size() - 4 < qsizetype(length)) return FrameState::NeedMore;
    *payload = buffer.mid(4, length);
    // Only the taken frame is removed; bytes after it stay in buffer for the next call.
    buffer.remove(0, 4 + qsizetype(length));
    return FrameState::Complete;
}
