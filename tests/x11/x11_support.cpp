/*
 * Gives the X11 tests one private Xvfb, held in a function-local static and started lazily by
 * Display(), whose name reaches every child through Environment(). Each helper class owns a
 * QProcess started on that display (openbox, the probe client, any program, a console run) and
 * ends it through End when destroyed. Probe reads its child's output line by line: answers to
 * commands are returned, while every other line is kept in reports_ until waitForReport or text
 * consumes it. WaitUntil is the shared polling loop behind the readiness checks.
 */
#include "tests/x11/x11_support.h"

#include <signal.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>

#include "platform/x11/xvfbserver.h"

// Xlib after Qt.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace x11test {

namespace {

// The static is built on the first call and lives until the process exits, so every caller shares
// one server.
XvfbServer& Server() {
    static XvfbServer server;
    return server;
}

// End a child the polite way first, then for sure.
void End(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    // terminate asks the child to quit; only if it is still there after 3 s does kill force it,
    // with another 3 s wait.
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

}  // namespace

QString Display() {
    // The flag is set before start is tried, so a failed start is not retried and later calls go
    // straight to Server().display().
    static bool started = false;
    if (!started) {
        started = true;
        // The developer's display is never used: everything gets the private one.
        qunsetenv("DISPLAY");
        if (!Server().start(1024, 768)) return {};
    }
    return Server().display();
}

QProcessEnvironment Environment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), Display());
    return env;
}

std::unique_ptr<tl::x11::X11Desktop> OpenDesktop() {
    QString error;
    return tl::x11::X11Desktop::open(Display(), &error);
}

bool SetLayout(const QString& layout) {
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layout});
    // Success needs all three: finished within 10 s, a normal exit and exit code 0.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // The condition is tried before any time check, so it runs at least once and returns at once
    // when already true; otherwise it is retried about every 5 ms.
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QThread::msleep(5);
    }
    return true;
}

// --- WindowManager ---

bool WindowManager::start() {
    process_.setProcessEnvironment(Environment());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    // This only waits for the process to start; readiness is judged below from properties on the
    // display.
    if (!process_.waitForStarted(5000)) return false;
    // Ready when the root names a check window that names itself.
    ::Display* dpy = XOpenDisplay(Display().toLocal8Bit().constData());
    if (!dpy) return false;
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    // Reads a single window id from _NET_SUPPORTING_WM_CHECK on w; 0 when the property is missing
    // or malformed. The buffer is freed on every path.
    auto windowOf = [&](::Window w) -> ::Window {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        ::Window out = 0;
        if (XGetWindowProperty(dpy, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                               &after, &data) == Success &&
            data && count == 1)
            out = *reinterpret_cast<::Window*>(data);
        if (data) XFree(data);
        return out;
    };
    bool ready = WaitUntil([&] {
        const ::Window w = windowOf(DefaultRootWindow(dpy));
        // The window named by the root must also name itself, so a leftover property that points
        // elsewhere does not count as ready.
        return w != 0 && windowOf(w) == w;
    });
    // The check window comes before the manager takes requests (map requests made meanwhile
    // are lost): ready once it manages a window of ours, asked for again until it does.
    const Atom clients = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
    const ::Window test = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
    int tries = 0;
    // If the first wait failed, the && skips this one, but the test window is still destroyed and
    // the connection closed below.
    ready =
        ready && WaitUntil([&] {
            // The map request is sent on the first try and again on every 20th (about every 100
            // ms), because a request made before the manager took over is lost. XSync flushes it
            // to the server.
            if (tries++ % 20 == 0) {
                XMapWindow(dpy, test);
                XSync(dpy, False);
            }
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            bool listed = false;
            // Reads up to 4096 ids from _NET_CLIENT_LIST; the manager is ready once our window is
            // among them.
            if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), clients, 0, 4096, False, XA_WINDOW,
                                   &type, &format, &count, &after, &data) == Success &&
                data) {
                const auto* list = reinterpret_cast<const ::Window*>(data);
                listed = std::find(list, list + count, test) != list + count;
            }
            if (data) XFree(data);
            return listed;
        });
    XDestroyWindow(dpy, test);
    XCloseDisplay(dpy);
    return ready;
}

WindowManager::~WindowManager() {
    End(process_);
}

// --- Probe ---

bool Probe::start() {
    process_.setProcessEnvironment(Environment());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(TASKLOOM_PROBE), {});
    return process_.waitForStarted(5000) && readLine(10000).startsWith(QLatin1String("ready"));
}

Probe::~Probe() {
    // The probe is first asked to quit on its own and given 2 s; End only acts if it is still
    // running.
    if (process_.state() == QProcess::Running) {
        process_.write("quit\n");
        process_.waitForFinished(2000);
    }
    End(process_);
}

QString Probe::readLine(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!process_.canReadLine()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0 || !process_.waitForReadyRead(int(left))) {
            // When the wait fails but a full line has arrived meanwhile, the loop exits and
            // returns it. Because the line is trimmed, a blank line and a time-out both come back
            // empty.
            if (!process_.canReadLine()) return {};
        }
    }
    return QString::fromUtf8(process_.readLine()).trimmed();
}

QString Probe::command(const QString& line) {
    process_.write(line.toUtf8() + '\n');
    while (true) {
        const QString answer = readLine(10000);
        // Each readLine gets its own 10 s, so a steady stream of reports can stretch the total
        // wait.
        if (answer.isEmpty() || answer.startsWith(QLatin1String("opened ")) ||
            answer == QLatin1String("ok") || answer.startsWith(QLatin1String("error")))
            return answer;
        reports_ << answer;
    }
}

unsigned long Probe::open(const QString& arguments) {
    const QStringList words = command(QStringLiteral("open ") + arguments).split(u' ');
    // The id is the third word, so "opened a 123" gives 123; any other answer, or a word that is
    // not a number, gives 0.
    return words.size() >= 3 && words[0] == QLatin1String("opened") ? words[2].toULong() : 0;
}

bool Probe::waitForReport(const QString& line, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!reports_.contains(line)) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) return false;
        const QString next = readLine(int(left));
        if (!next.isEmpty()) reports_ << next;
    }
    // Matching is on the whole line, and only one copy is removed, so an identical report can be
    // waited for again.
    reports_.removeOne(line);
    return true;
}

QString Probe::text(const QString& window, qsizetype characters, int timeoutMs) {
    // Example: window "7" gives suffix " 7"; for "text 6869 7" (11 characters), mid(5, 11-5-2) is
    // "6869", which decodes to the bytes "hi".
    const QString suffix = u' ' + window;
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    while (true) {
        for (qsizetype i = 0; i < reports_.size();) {
            const QString& line = reports_[i];
            if (line.startsWith(QLatin1String("text ")) && line.endsWith(suffix)) {
                bytes +=
                    QByteArray::fromHex(line.mid(5, line.size() - 5 - suffix.size()).toLatin1());
                reports_.removeAt(i);
            } else {
                ++i;
            }
        }
        const QString text = QString::fromUtf8(bytes);
        const qint64 left = timeoutMs - clock.elapsed();
        // Characters are counted as code points after decoding all the collected bytes, so a UTF-8
        // sequence split across two reports still counts once. On time-out, whatever has arrived
        // is returned.
        if (text.toUcs4().size() >= characters || left <= 0) return text;
        const QString next = readLine(int(left));
        if (!next.isEmpty()) reports_ << next;
    }
}

// --- App ---

bool App::start(const QString& program, const QStringList& arguments) {
    process_.setProcessEnvironment(Environment());
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, arguments);
    return process_.waitForStarted(5000);
}

bool App::waitForExit(int timeoutMs) {
    return process_.state() == QProcess::NotRunning || process_.waitForFinished(timeoutMs);
}

App::~App() {
    End(process_);
}

// --- console runs ---

void ConsoleRun::start(const QString& script) {
    // The directory and counter are shared by every run in the process, so scripts get distinct
    // names run1.scp, run2.scp and so on; the files remain until the process exits.
    static QTemporaryDir dir;
    static int count = 0;
    const QString path = dir.filePath(QStringLiteral("run%1.scp").arg(++count));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(script.toUtf8());
    file.close();
    process_.setProcessEnvironment(Environment());
    process_.start(QStringLiteral(TASKLOOM_CONSOLE), {QStringLiteral("--desktop=x11"), path});
    process_.waitForStarted(5000);
}

bool ConsoleRun::waitForLine(const QString& start, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (true) {
        // out_ keeps all output and is rescanned whole on each pass, so a line that already
        // matched will match again, and a partial last line can match by its start.
        out_ += QString::fromUtf8(process_.readAllStandardOutput());
        for (const QString& line : out_.split(u'\n'))
            if (line.startsWith(start)) return true;
        const qint64 left = timeoutMs - clock.elapsed();
        // A finished process returns false only after the output it left has been scanned above.
        if (left <= 0 || process_.state() == QProcess::NotRunning) return false;
        process_.waitForReadyRead(int(std::min<qint64>(left, 100)));
    }
}

ConsoleResult ConsoleRun::finish(int timeoutMs) {
    // On time-out the run is ended by force; any exit that is not normal gives status -1.
    if (!process_.waitForFinished(timeoutMs)) End(process_);
    out_ += QString::fromUtf8(process_.readAllStandardOutput());
    return {process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1, out_,
            QString::fromUtf8(process_.readAllStandardError())};
}

ConsoleRun::~ConsoleRun() {
    End(process_);
}

ConsoleResult RunConsole(const QString& script) {
    ConsoleRun run;
    run.start(script);
    return run.finish();
}

}  // namespace x11test
