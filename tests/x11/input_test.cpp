// Keyboard, mouse, screen and clipboard of the X11 backend against the probe client, with no
// window manager and under openbox: typed text arrives (layout keys, keys lent to characters
// the layout lacks), clicks land, pixels read back, and the clipboard answers other programs.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <thread>

#include "commands/commands.h"
#include "engine/loomscript.h"
#include "platform/regstore.h"
#include "platform/vkeys.h"
#include "tests/support/qtprint.h"
#include "tests/support/scriptedhost.h"
#include "tests/support/tempconfig.h"
#include "tests/x11/x11_support.h"

// Xlib after every Qt header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using tl::WindowId;
using x11test::WaitUntil;

// Another program on the display: asks for the CLIPBOARD in a target, as a clipboard reader
// does, taking large answers in increments.
class OtherClient {
public:
    OtherClient() : dpy_(XOpenDisplay(x11test::Display().toLocal8Bit().constData())) {
        window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(dpy_, window_, PropertyChangeMask);
    }
    ~OtherClient() { XCloseDisplay(dpy_); }
    Atom atom(const char* name) { return XInternAtom(dpy_, name, False); }

    // The data of a target; nothing when the owner refuses it. serve() runs while waiting, so
    // the owner in this thread can answer.
    std::optional<QByteArray> request(const char* target, const std::function<void()>& serve) {
        const Atom property = atom("OTHER_DATA");
        XConvertSelection(dpy_, atom("CLIPBOARD"), atom(target), property, window_, CurrentTime);
        XFlush(dpy_);
        XEvent event;
        if (!next(SelectionNotify, serve, event) || event.xselection.property == None)
            return std::nullopt;
        // The property's own change notices so far are old news: the pieces come after them.
        XSync(dpy_, False);
        while (XCheckTypedWindowEvent(dpy_, window_, PropertyNotify, &event)) {
        }
        Atom type = None;
        QByteArray data = read(property, type);
        if (type != atom("INCR")) return data;
        QByteArray whole;
        while (next(PropertyNotify, serve, event)) {
            if (event.xproperty.state != PropertyNewValue) continue;
            const QByteArray piece = read(property, type);
            if (piece.isEmpty()) return whole;
            whole += piece;
        }
        return std::nullopt;
    }

private:
    bool next(int type, const std::function<void()>& serve, XEvent& event) {
        return WaitUntil(
            [&] {
                serve();
                return XCheckTypedWindowEvent(dpy_, window_, type, &event) == True;
            },
            10000);
    }
    QByteArray read(Atom property, Atom& type) {
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* raw = nullptr;
        XGetWindowProperty(dpy_, window_, property, 0, 1 << 24, True, AnyPropertyType, &type,
                           &format, &count, &after, &raw);
        QByteArray out;
        if (format == 8) out = QByteArray(reinterpret_cast<const char*>(raw), qsizetype(count));
        if (format == 32)
            for (unsigned long i = 0; i < count; ++i)
                out += QByteArray::number(qulonglong(reinterpret_cast<long*>(raw)[i])) + ' ';
        if (raw) XFree(raw);
        XFlush(dpy_);
        return out;
    }
    Display* dpy_;
    ::Window window_ = 0;
};

class Input : public x11test::DesktopTest {
protected:
    void SetUp() override {
        x11test::DesktopTest::SetUp();
        if (HasFatalFailure()) return;
        engine = std::make_unique<TfrmLoomScript>(host, *desktop,
                                                  QStringList{QStringLiteral("taskloom-test")});
        RegisterAllCommands(*engine);
    }
    void TearDown() override {
        engine.reset();
        desktop.reset();
    }
    // The probe's window "pad" at 100,100 (300 x 200, white), shown and in front.
    WindowId openPad() {
        const WindowId pad = probe.open("name=pad title=Pad pos=100,100 size=300,200");
        tl::IWindows& windows = desktop->windows();
        // Shown where asked and, under a window manager, framed: a click at 250,200 lands on
        // it (a click on the root would open the window manager's menu).
        const auto settled = [&] {
            const std::optional<tl::Rect> r = windows.rect(pad);
            return windows.isVisible(pad) && r && r->contains({250, 200}) &&
                   (!GetParam() ||
                    windows.clientToScreen(pad, {0, 0}) != tl::Point{r->left, r->top});
        };
        if (!pad || !until(settled)) return 0;
        windows.bringToFront(pad, true);
        return until([&] { return windows.focus() == pad || windows.foreground() == pad; }) ? pad
                                                                                            : 0;
    }
    QString run(const QString& script) {
        const QString path = dir.filePath(QStringLiteral("input.scp"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xEF\xBB\xBF" + script.toUtf8());  // UTF-8 with its mark
        file.close();
        host.output.clear();
        engine->RunFile(path);
        return host.output;
    }
    // Types the text as it is: read from a file into a variable, Send takes it without
    // resolving any percent sign, comma or brace of it.
    void sendVerbatim(const QString& text) {
        const QString path = dir.filePath(QStringLiteral("verbatim.txt"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xEF\xBB\xBF" + text.toUtf8());
        file.close();
        run(QStringLiteral("ReadLn>%1,1,t\nSend>t").arg(path));
    }

    ScopedConfigHome config;
    QTemporaryDir dir;
    ScriptedHost host;
    std::unique_ptr<TfrmLoomScript> engine;
};

TEST_P(Input, TypedTextArrives) {
    ASSERT_TRUE(openPad());
    // X has no Alt+keypad codes: Ascii types the characters of its codes as they are.
    run(QStringLiteral("Send>Hi, é€中é\nPress>Tab\nPress>F5\nAscii>65,0233"));
    // Key syms as the probe's lookup gives them: shift applied, lent keys as Unicode syms.
    for (const char* typed :
         {"48", "69", "2c", "20", "e9", "10020ac", "1004e2d", "e9", "ff09", "ffc2", "41", "e9"})
        EXPECT_TRUE(probe.waitForReport(QStringLiteral("typed %1 pad").arg(typed))) << typed;
    EXPECT_FALSE(desktop->keyboard().isKeyDown(tl::vk::SHIFT)) << "the run released Shift";
}

// A fixed text of 500 characters: letters of both cases, digits, the space, every ASCII
// punctuation mark and a few characters beyond ASCII, mixed so that neighbours differ. Those
// beyond ASCII come first too: a layout switch must not leave their keys of the last layout
// in use.
QString MixedText() {
    const QString beyond = QStringLiteral("éß€ñü中ж");
    QString pool;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        pool += QChar(c);
    pool += beyond;
    QString text = beyond;
    for (qsizetype i = 0; text.size() < 500; ++i)
        text += pool[(i * 37) % pool.size()];
    return text;
}

// Where two texts part, with what each has there.
QString FirstDifference(const QString& expected, const QString& got) {
    const QList<uint> e = expected.toUcs4(), g = got.toUcs4();
    qsizetype i = 0;
    while (i < e.size() && i < g.size() && e[i] == g[i])
        ++i;
    if (i == e.size() && i == g.size()) return {};
    const auto at = [](const QList<uint>& text, qsizetype i) {
        return i < text.size()
                   ? QStringLiteral("'%1' (U+%2)")
                         .arg(QString::fromUcs4(reinterpret_cast<const char32_t*>(&text[i]), 1))
                         .arg(text[i], 4, 16, QChar(u'0'))
                   : QStringLiteral("the end");
    };
    return QStringLiteral("character %1 (after \"%2\"): expected %3, got %4")
        .arg(i)
        .arg(QString::fromUcs4(
            reinterpret_cast<const char32_t*>(e.constData()) + std::max<qsizetype>(0, i - 10),
            std::min<qsizetype>(i, 10)))
        .arg(at(e, i), at(g, i));
}

// The text goes through Send unchanged whatever the layout: the probe's input method gives
// back every character, punctuation and characters the layout lacks included.
TEST_P(Input, TextArrivesVerbatimOnEveryLayout) {
    ASSERT_TRUE(openPad());
    const QString text = MixedText();
    ASSERT_EQ(text.toUcs4().size(), 500);
    struct Restore {
        ~Restore() { EXPECT_TRUE(x11test::SetLayout(QStringLiteral("us"))); }
    } restore;
    for (const char* layout : {"us", "de", "fr"}) {
        SCOPED_TRACE(layout);
        ASSERT_TRUE(x11test::SetLayout(QString::fromLatin1(layout)));
        sendVerbatim(text);
        const QString got = probe.text(QStringLiteral("pad"), text.toUcs4().size());
        EXPECT_EQ(FirstDifference(text, got), QString()) << got.toStdString();
    }
}

// More characters the layout lacks than there are spare keys: keys are lent again in turn,
// and each still types its own character.
TEST_P(Input, KeysLentAgainTypeTheirNewCharacters) {
    ASSERT_TRUE(openPad());
    QString text;
    for (char16_t c = 0xE0; c <= 0xFF; ++c)
        if (c != 0xF7) text += QChar(c);  // à to ÿ without the division sign: 31 letters
    text += text;
    sendVerbatim(text);
    EXPECT_EQ(FirstDifference(text, probe.text(QStringLiteral("pad"), text.size())), QString());
}

TEST_P(Input, ConsoleRunTypesAndClicks) {
    ASSERT_TRUE(openPad());
    const x11test::ConsoleResult result = x11test::RunConsole(QStringLiteral(
        "Send>ok\nMouseMove>250,200\nLDblClick\nGetPixelColor>250,200,c\nSOWrite>%c%"));
    EXPECT_EQ(result.status, 0) << result.err.toStdString();
    EXPECT_EQ(result.out, "16777215");
    for (const char* report : {"typed 6f pad", "typed 6b pad", "button 1 pad", "button 1 pad"})
        EXPECT_TRUE(probe.waitForReport(QString::fromUtf8(report))) << report;
}

TEST_P(Input, LockKeysToggle) {
    ASSERT_TRUE(openPad());
    tl::IKeyboard& keyboard = desktop->keyboard();
    run(QStringLiteral("CapsOn\nNumOn\nScrollOn"));
    EXPECT_TRUE(keyboard.toggleState(tl::vk::CAPITAL));
    EXPECT_TRUE(keyboard.toggleState(tl::vk::NUMLOCK));
    EXPECT_TRUE(keyboard.toggleState(tl::vk::SCROLL));
    run(QStringLiteral("CapsOff\nNumOff\nScrollOff\nCapsOff"));
    EXPECT_FALSE(keyboard.toggleState(tl::vk::CAPITAL));
    EXPECT_FALSE(keyboard.toggleState(tl::vk::NUMLOCK));
    EXPECT_FALSE(keyboard.toggleState(tl::vk::SCROLL));
}

TEST_P(Input, ClicksLandInTheOrderOfTheSetting) {
    ASSERT_TRUE(openPad());
    EXPECT_EQ(run(QStringLiteral("MouseMove>250,200\nGetCursorPos>x,y\nSOWrite>%x%,%y%\n"
                                 "LClick\nRClick\nMClick")),
              "250,200");
    for (const char* button : {"1", "3", "2"})
        EXPECT_TRUE(probe.waitForReport(QStringLiteral("button %1 pad").arg(button))) << button;
    tl::reg::RegStore::Default().writeValue(
        tl::reg::Root::CurrentUser, QStringLiteral("Control Panel\\Mouse"),
        QStringLiteral("SwapMouseButtons"), tl::reg::RegValue::String(QStringLiteral("1")));
    run(QStringLiteral("LClick\nLDown\nLUp"));
    EXPECT_TRUE(probe.waitForReport(QStringLiteral("button 3 pad")));
    EXPECT_TRUE(probe.waitForReport(QStringLiteral("button 1 pad")));
}

TEST_P(Input, PixelsReadBack) {
    ASSERT_TRUE(openPad());
    const QString capture = dir.filePath(QStringLiteral("pad.bmp"));
    EXPECT_EQ(run(QStringLiteral("GetPixelColor>250,200,c\nGetRectCheckSum>250,200,251,201,s\n"
                                 "ScreenCapture>240,190,260,200,%1\n"
                                 "GetPixelColor>-1,5,o\nGetScreenRes>w,h\n"
                                 "SOWrite>%c% %s% %SCREENCAP_RESULT% %o% %w%x%h%")
                      .arg(capture)),
              "16777215 167772 0 -1 1024x768");
    const QImage image(capture);
    ASSERT_EQ(image.size(), QSize(20, 10));
    EXPECT_EQ(image.pixel(10, 5), qRgb(255, 255, 255));
    EXPECT_NE(desktop->screen().cursorId(), 0u);
}

TEST_P(Input, ClipboardAnswersOtherPrograms) {
    run(QStringLiteral("PutClipBoard>Grüße 中"));
    OtherClient other;
    const auto serve = [&] { desktop->pumpEvents(); };
    EXPECT_EQ(other.request("UTF8_STRING", serve), QStringLiteral("Grüße 中").toUtf8());
    EXPECT_EQ(other.request("STRING", serve), QStringLiteral("Grüße ?").toLatin1());
    const std::optional<QByteArray> targets = other.request("TARGETS", serve);
    ASSERT_TRUE(targets);
    EXPECT_TRUE(targets->contains(QByteArray::number(qulonglong(other.atom("UTF8_STRING")))));
    EXPECT_FALSE(other.request("image/png", serve)) << "text is no image";

    // A capture too large for one request goes out in increments.
    QImage big(900, 700, QImage::Format_RGB32);
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            big.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    ASSERT_TRUE(desktop->clipboard().setImage(big));
    for (const char* format : {"image/bmp", "image/png"}) {
        const std::optional<QByteArray> data = other.request(format, serve);
        ASSERT_TRUE(data) << format;
        const QImage back = QImage::fromData(*data);
        ASSERT_EQ(back.size(), big.size()) << format;
        EXPECT_EQ(back.pixel(899, 699), big.pixel(899, 699)) << format;
    }
    EXPECT_FALSE(desktop->clipboard().text());
}

TEST_P(Input, ClipboardOfAnotherOwner) {
    std::unique_ptr<tl::x11::X11Desktop> owner = x11test::OpenDesktop();
    ASSERT_TRUE(owner && owner->clipboard().setText(QStringLiteral("from elsewhere, ünïcode")));
    std::atomic<bool> done{false};
    std::thread serving([&] {
        while (!done) {
            owner->pumpEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const QString output = run(QStringLiteral("Let>v=none\nGetClipBoard>v\nSOWrite>%v%"));
    done = true;
    serving.join();
    EXPECT_EQ(output, QStringLiteral("from elsewhere, ünïcode"));
    owner.reset();  // the owner leaves with no manager to hand over to: the clipboard empties
    EXPECT_EQ(run(QStringLiteral("Let>v=none\nGetClipBoard>v\nSOWrite>%v%")), "none");
}

// A clipboard manager: asked to save, it takes the clipboard's text for itself.
class FakeManager {
public:
    FakeManager() : dpy_(XOpenDisplay(x11test::Display().toLocal8Bit().constData())) {
        window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(dpy_, XInternAtom(dpy_, "CLIPBOARD_MANAGER", False), window_,
                           CurrentTime);
        XSync(dpy_, False);
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeManager() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        XCloseDisplay(dpy_);
    }
    // The text saved, once the hand-over is over.
    QString saved() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
        return saved_;
    }

private:
    void serve() {
        const Atom saveTargets = XInternAtom(dpy_, "SAVE_TARGETS", False);
        const Atom property = XInternAtom(dpy_, "MANAGER_COPY", False);
        QElapsedTimer clock;
        clock.start();
        while (!done_ && clock.elapsed() < 10000) {
            XEvent event;
            if (!XPending(dpy_)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            XNextEvent(dpy_, &event);
            if (event.type != SelectionRequest || event.xselectionrequest.target != saveTargets)
                continue;
            const XSelectionRequestEvent request = event.xselectionrequest;
            XConvertSelection(dpy_, XInternAtom(dpy_, "CLIPBOARD", False),
                              XInternAtom(dpy_, "UTF8_STRING", False), property, window_,
                              CurrentTime);
            do {
                XNextEvent(dpy_, &event);
            } while (event.type != SelectionNotify);
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* raw = nullptr;
            XGetWindowProperty(dpy_, window_, property, 0, 1 << 16, True, AnyPropertyType, &type,
                               &format, &count, &after, &raw);
            saved_ = QString::fromUtf8(reinterpret_cast<const char*>(raw), qsizetype(count));
            if (raw) XFree(raw);
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.property = request.property != None ? request.property : request.target;
            reply.time = request.time;
            XSendEvent(dpy_, request.requestor, False, NoEventMask,
                       reinterpret_cast<XEvent*>(&reply));
            XFlush(dpy_);
            return;
        }
    }
    Display* dpy_;
    ::Window window_ = 0;
    std::atomic<bool> done_{false};
    QString saved_;
    std::thread thread_;
};

TEST_P(Input, ClipboardManagerKeepsTheTextAtExit) {
    FakeManager manager;
    run(QStringLiteral("PutClipBoard>kept after exit"));
    engine.reset();
    desktop.reset();  // hands the clipboard over before it goes
    EXPECT_EQ(manager.saved(), QStringLiteral("kept after exit"));
}

INSTANTIATE_TEST_SUITE_P(X11, Input, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "openbox" : "bare"; });

}  // namespace
