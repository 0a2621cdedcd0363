// The manager's source of the current local date and time. Scheduling and record updates read
// the time only from a Clock, so tests can set it and step it.
#pragma once

#include <QDateTime>

class Clock {
public:
    virtual ~Clock() = default;
    // The current local date and time.
    virtual QDateTime now() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    // The process-wide system clock.
    static const Clock& instance() {
        static const SystemClock clock;
        return clock;
    }
};

// A clock that stands still until it is set or advanced: tests, and the scheduler service's
// simulated time.
class TestClock : public Clock {
public:
    TestClock() = default;
    explicit TestClock(const QDateTime& at) : now_(at) {}
    QDateTime now() const override { return now_; }
    void set(const QDateTime& at) { now_ = at; }
    void advance(qint64 seconds) { now_ = now_.addSecs(seconds); }

private:
    QDateTime now_{QDate(2026, 1, 1), QTime(0, 0)};
};
