// The messages of the instance channel, free of any socket so they can be tested and fuzzed.
//
// Frame: a 4-byte big-endian payload length, then the payload (at most kMaxInstancePayload
// bytes). Request payloads are strict UTF-8 without NUL characters:
//   "ACTIVATE" | "REREAD" | "STOPSCHEDULER" | "RUN " + macro command line |
//   "STARTSCHEDULER:" + data folder (not empty)
// Reply payloads are a status word, a line feed and UTF-8 text:
//   "OK\n" | "NOTFOUND\n" | "REFUSED\n" | "ERROR\n", each followed by the text.
#pragma once

#include <QByteArray>
#include <QString>

inline constexpr qsizetype kMaxInstancePayload = 1024 * 1024;

enum class InstanceRequestKind { Invalid, Activate, Run, Reread, StopScheduler, StartScheduler };

struct InstanceRequest {
    InstanceRequestKind kind = InstanceRequestKind::Invalid;
    QString text;  // Run: the command line; StartScheduler: the data folder; Invalid: why
};

// A request read from a payload; kind Invalid (with the reason in text) when malformed.
InstanceRequest ParseInstanceRequest(const QByteArray& payload);
// The payload of a request (Invalid gives an empty payload, which parses as Invalid).
QByteArray FormatInstanceRequest(const InstanceRequest& request);

enum class InstanceStatus {
    Ok,
    NotFound,    // a run named nothing
    Refused,     // malformed, not served here, or not this user's
    Error,       // the handler failed
    NoInstance,  // the client found nobody listening
    NoReply,     // the client got no whole reply in time
};

struct InstanceReply {
    InstanceStatus status = InstanceStatus::Error;
    QString text;
};

// A reply's payload and back; a payload that is no reply reads as Error.
QByteArray FormatInstanceReply(const InstanceReply& reply);
InstanceReply ParseInstanceReply(const QByteArray& payload);

// The length prefix and payload of one frame.
QByteArray EncodeInstanceFrame(const QByteArray& payload);

enum class FrameState { NeedMore, Complete, TooLarge };
// Takes one frame's payload from the front of buffer when it has arrived whole. A length
// above maxPayload is TooLarge as soon as the prefix is there.
FrameState TakeInstanceFrame(QByteArray& buffer, QByteArray* payload,
                             qsizetype maxPayload = kMaxInstancePayload);
