// A private Xvfb for one run: started on a free display, reported ready through -displayfd,
// stopped when the run ends, and killed with us if we die first.
#pragma once

#include <sys/types.h>
#include <QString>

class XvfbServer {
public:
    XvfbServer() = default;
    ~XvfbServer() { stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts Xvfb with a screen of the given size; false with error() set on failure.
    bool start(int width = 1920, int height = 1080, int depth = 24);
    void stop();
    // The display name, for example ":7".
    QString display() const { return display_; }
    QString error() const { return error_; }
    static bool installed();

private:
    pid_t pid_ = 0;
    QString display_;
    QString error_;
};
