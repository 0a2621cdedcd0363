// The GUI host's boxes and windows, driven as a user would while the host waits in them.
#include "gui/guiuihost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "gui/guitrayicon.h"
#include "gui/messagewindow.h"

namespace {

// Runs act on the modal widget as soon as one is shown (the host is then inside exec()).
void WhenModal(std::function<void(QWidget*)> act) {
    // Polls every 5 ms from a heap timer that deletes itself. act runs only with a modal widget;
    // after 5 s without one the timer stops and act never runs. It must be set up before the
    // blocking call, because the timer fires from inside that call's event loop. The shared start
    // time outlives the calling frame.
    auto* poll = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act, started] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && started->elapsed() < 5000) return;
        poll->stop();
        poll->deleteLater();
        if (modal) act(modal);
    });
    poll->start();
}

// Runs act once the event loop turns again, from inside whatever the host waits in.
void Later(int ms, std::function<void()> act) {
    // The single-shot timer fires inside whatever loop the host is running at that moment.
    QTimer::singleShot(ms, act);
}

template <typename T>
T* Child(QWidget* parent, const char* name) {
    // EXPECT rather than ASSERT lets the test go on after a miss; callers that dereference the
    // result must assert it themselves.
    T* child = parent->findChild<T*>(QLatin1String(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
}

// Only visible MessageWindow instances among the top-level widgets are counted.
QList<MessageWindow*> OpenMessageWindows() {
    QList<MessageWindow*> open;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MessageWindow*>(w); m && m->isVisible()) open << m;
    return open;
}

void CloseAllMessageWindows() {
    for (MessageWindow* w : OpenMessageWindows())
        w->close();
    QApplication::processEvents();
    // Flushing deferred deletes removes windows that were deleted on close before the next test
    // starts counting.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each case checks the box's icon, title and text, and that clicking the chosen button returns the
// matching mr code.
TEST(GuiUiHost, MessageBoxReturnsTheClickedButtonAndShowsItsKind) {
    struct Case {
        MsgKind kind;
        int buttons;
        QMessageBox::StandardButton click;
        int expected;
        QMessageBox::Icon icon;
    } cases[] = {
        {MsgKind::Information, mbOK | mbAbort, QMessageBox::Abort, mrAbort,
         QMessageBox::Information},
        {MsgKind::Information, mbOK | mbAbort, QMessageBox::Ok, mrOk, QMessageBox::Information},
        {MsgKind::Confirmation, mbYes | mbNo, QMessageBox::No, mrNo, QMessageBox::Question},
        {MsgKind::Error, mbAbort | mbRetry | mbIgnore, QMessageBox::Retry, mrRetry,
         QMessageBox::Critical},
        {MsgKind::Warning, mbYes | mbNo | mbCancel, QMessageBox::Cancel, mrCancel,
         QMessageBox::Warning},
        {MsgKind::Custom, 0, QMessageBox::Ok, mrOk, QMessageBox::NoIcon},  // no buttons: OK
    };
    GuiUiHost host;
    for (const Case& c : cases) {
        QMessageBox::Icon shown = QMessageBox::NoIcon;
        QString title, text;
        // The lambda captures by reference and must be set up before messageBox, which blocks
        // until the box is answered.
        WhenModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            shown = box->icon();
            title = box->windowTitle();
            text = box->text();
            ASSERT_NE(box->button(c.click), nullptr);
            box->button(c.click)->click();
        });
        EXPECT_EQ(host.messageBox(QStringLiteral("Line 1\r\nLine 2"), c.kind, c.buttons),
                  c.expected)
            << c.buttons;
        EXPECT_EQ(shown, c.icon);
        // The title is the application name whatever the kind, and the CR LF line break reaches
        // the box unchanged.
        EXPECT_EQ(title, QStringLiteral("Taskloom"));
        EXPECT_EQ(text, QStringLiteral("Line 1\r\nLine 2"));
    }
}

// Enter answers the first button (OK, or Yes). Escape gives No for Yes/No, OK rather than Abort
// for OK/Abort, and Cancel when a Cancel button exists.
TEST(GuiUiHost, EnterAnswersTheDefaultButtonAndEscapeTheCancelOne) {
    GuiUiHost host;
    WhenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_EQ(host.messageBox(QStringLiteral("?"), MsgKind::Information, mbOK | mbAbort), mrOk);
    WhenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
    EXPECT_EQ(host.messageBox(QStringLiteral("?"), MsgKind::Confirmation, mbYes | mbNo), mrYes);
    WhenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(host.messageBox(QStringLiteral("?"), MsgKind::Confirmation, mbYes | mbNo), mrNo);
    // The error box: Escape dismisses it, it does not abort the script.
    WhenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(host.messageBox(QStringLiteral("?"), MsgKind::Information, mbOK | mbAbort), mrOk);
    WhenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(host.messageBox(QStringLiteral("?"), MsgKind::Warning, mbYes | mbNo | mbCancel),
              mrCancel);
}

TEST(GuiUiHost, CloseAskBoxEndsTheQuestionWithItsResult) {
    GuiUiHost host;
    // With no question open, the call is neither applied nor remembered, which the No answer to
    // "Again?" below confirms.
    host.closeAskBox(mrYes);  // no question open: nothing happens, nothing is kept
    WhenModal([&](QWidget*) { host.closeAskBox(mrYes); });
    EXPECT_EQ(host.askBox(QStringLiteral("Go on?"), MsgKind::Confirmation, 0, mbYes | mbNo), mrYes);
    // The next question is not closed by the earlier call.
    WhenModal(
        [](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::No)->click(); });
    EXPECT_EQ(host.askBox(QStringLiteral("Again?"), MsgKind::Confirmation, 0, mbYes | mbNo), mrNo);
}

// The outer question's handler schedules closeAskBox for the inner question and then blocks in the
// inner askBox. Once that returns, it schedules a No click on the outer box. Inner Yes together
// with outer No shows that closeAskBox reached only the innermost question.
TEST(GuiUiHost, CloseAskBoxClosesTheInnermostQuestion) {
    GuiUiHost host;
    int inner = -1;
    WhenModal([&](QWidget*) {
        // An event handler asks while the outer question waits; the time-out ends the inner one.
        WhenModal([&](QWidget*) { host.closeAskBox(mrYes); });
        inner = host.askBox(QStringLiteral("Inner"), MsgKind::Confirmation, 0, mbYes | mbNo);
        WhenModal([](QWidget* box) {
            qobject_cast<QMessageBox*>(box)->button(QMessageBox::No)->click();
        });
    });
    EXPECT_EQ(host.askBox(QStringLiteral("Outer"), MsgKind::Confirmation, 0, mbYes | mbNo), mrNo);
    EXPECT_EQ(inner, mrYes);
}

// The box is clicked after 100 ms, which leaves time for the pump to be called more than twice
// while the box waits.
TEST(GuiUiHost, ModalPumpRunsWhileABoxWaits) {
    GuiUiHost host;
    int pumped = 0;
    host.setModalPump([&] { ++pumped; });
    WhenModal([&](QWidget* box) {
        Later(100, [box] { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click(); });
    });
    host.messageBox(QStringLiteral("wait"), MsgKind::Information, mbOK);
    EXPECT_GT(pumped, 2);
}

// The field starts with the default text and has the focus, and " typed" is appended to it. Ok and
// Enter return the edited text; Cancel, Escape and a 150 ms time-out return nothing.
TEST(GuiUiHost, InputBoxAnswersOkCancelEscapeAndTimeOut) {
    enum class Act { Ok, Cancel, Escape, Enter, Wait };
    struct Case {
        Act act;
        int timeoutMs;
        std::optional<QString> expected;
    } cases[] = {
        {Act::Ok, 0, QStringLiteral("default typed")},
        {Act::Enter, 0, QStringLiteral("default typed")},
        {Act::Cancel, 0, std::nullopt},
        {Act::Escape, 0, std::nullopt},
        {Act::Wait, 150, std::nullopt},
    };
    GuiUiHost host;
    for (const Case& c : cases) {
        WhenModal([&](QWidget* box) {
            auto* edit = Child<QLineEdit>(box, "txtInput");
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Name"));
            EXPECT_EQ(box->focusWidget(), edit);
            // Moving the cursor to the end without selecting makes the typing append to the text
            // instead of replacing a selection.
            edit->end(false);
            QTest::keyClicks(edit, QStringLiteral(" typed"));
            switch (c.act) {
                case Act::Ok:
                    Child<QPushButton>(box, "Button1")->click();
                    break;
                case Act::Cancel:
                    Child<QPushButton>(box, "Button2")->click();
                    break;
                case Act::Escape:
                    QTest::keyClick(edit, Qt::Key_Escape);
                    break;
                case Act::Enter:
                    QTest::keyClick(edit, Qt::Key_Return);
                    break;
                case Act::Wait:
                    break;
            }
        });
        InputBoxRequest request;
        request.caption = QStringLiteral("Name");
        request.prompt = QStringLiteral("Your name:");
        request.defaultText = QStringLiteral("default");
        request.timeoutMs = c.timeoutMs;
        EXPECT_EQ(host.inputBox(request), c.expected) << int(c.act);
    }
}

// Checks the password echo mode and that the browse button is shown only when asked for. A chosen
// path replaces the text, while an empty choice, as from a cancelled dialog, keeps "x".
TEST(GuiUiHost, InputBoxShowsPasswordEchoAndTheBrowseButtonAsAsked) {
    struct Case {
        bool password;
        InputBoxRequest::Browse browse;
        QString chosen;  // what the browse dialog answers
        QString expected;
    } cases[] = {
        {true, InputBoxRequest::Browse::None, {}, QStringLiteral("x")},
        {false, InputBoxRequest::Browse::File, QStringLiteral("/a/file.txt"),
         QStringLiteral("/a/file.txt")},
        {false, InputBoxRequest::Browse::Folder, QStringLiteral("/a/folder"),
         QStringLiteral("/a/folder")},
        {false, InputBoxRequest::Browse::File, QString(), QStringLiteral("x")},  // cancelled
    };
    GuiUiHost host;
    for (const Case& c : cases) {
        std::optional<InputBoxRequest::Browse> asked;
        host.setBrowser([&](InputBoxRequest::Browse mode, QWidget*) {
            asked = mode;
            return c.chosen;
        });
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        bool browseShown = false;
        WhenModal([&](QWidget* box) {
            echo = Child<QLineEdit>(box, "txtInput")->echoMode();
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Taskloom Input"));  // no caption given
            auto* browse = Child<QToolButton>(box, "SpeedButton1");
            browseShown = browse->isVisible();
            if (browseShown) browse->click();
            Child<QPushButton>(box, "Button1")->click();
        });
        InputBoxRequest request;
        request.defaultText = QStringLiteral("x");
        request.password = c.password;
        request.browse = c.browse;
        EXPECT_EQ(host.inputBox(request), c.expected);
        EXPECT_EQ(echo, c.password ? QLineEdit::Password : QLineEdit::Normal);
        EXPECT_EQ(browseShown, c.browse != InputBoxRequest::Browse::None);
        if (browseShown) {
            EXPECT_EQ(asked, c.browse);
        }
    }
}

class MessageWindows : public testing::Test {
protected:
    // Each test gets a fresh host, and this closes any windows left open so the next test's counts
    // start from zero.
    void TearDown() override { CloseAllMessageWindows(); }

    static MessageWindowRequest Request(const QString& text) {
        MessageWindowRequest r;
        r.text = text;
        r.dateTimeLabel = QStringLiteral("01/02/2024 10:11:12");
        return r;
    }
    GuiUiHost host;
};

// Requests that do not ask for a new window reuse the shared window and its id, updating its text
// and label. Each newWindow request opens a separate window with its own id. Closing a window by
// id removes it once deferred deletes have run.
TEST_F(MessageWindows, TheSharedWindowIsReusedAndMultiOpensNewOnes) {
    const int first = host.showMessageWindow(Request(QStringLiteral("one")));
    MessageWindowRequest second = Request(QStringLiteral("two"));
    second.dateTimeLabel = QStringLiteral("later");
    EXPECT_EQ(host.showMessageWindow(second), first);
    ASSERT_EQ(OpenMessageWindows().size(), 1);
    EXPECT_EQ(host.sharedMessageWindow()->text(), QStringLiteral("two"));
    EXPECT_EQ(host.sharedMessageWindow()->dateTimeLabel(), QStringLiteral("later"));
    EXPECT_EQ(host.sharedMessageWindow()->windowTitle(), QStringLiteral("Taskloom Message"));

    MessageWindowRequest multi = Request(QStringLiteral("three"));
    multi.newWindow = true;
    const int third = host.showMessageWindow(multi);
    const int fourth = host.showMessageWindow(multi);
    EXPECT_NE(third, first);
    EXPECT_NE(fourth, third);
    EXPECT_EQ(OpenMessageWindows().size(), 3);
    EXPECT_EQ(host.sharedMessageWindow()->text(), QStringLiteral("two"));

    host.closeMessageWindow(third);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.messageWindow(third), nullptr);
    EXPECT_EQ(OpenMessageWindows().size(), 2);
}

// Escape closes the shared window and the host forgets it, so the next plain request gets a new
// window with a new id.
TEST_F(MessageWindows, ClosingTheSharedWindowReleasesItAndTheNextMessageMakesANewOne) {
    const int first = host.showMessageWindow(Request(QStringLiteral("one")));
    QTest::keyClick(host.sharedMessageWindow(), Qt::Key_Escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host.sharedMessageWindow(), nullptr);
    const int next = host.showMessageWindow(Request(QStringLiteral("two")));
    EXPECT_NE(next, first);
    EXPECT_EQ(host.sharedMessageWindow()->text(), QStringLiteral("two"));
}

// The request's size and place set the frame geometry. A memorised request keeps the previous
// geometry but still updates the text and the on-top flag. Without memorised, the fields kept sets
// (left 100, width 400) apply, and the ones it leaves unset keep the current top 50 and height
// 220.
TEST_F(MessageWindows, SizeAndPlaceFollowTheRequestUnlessMemorised) {
    MessageWindowRequest r = Request(QStringLiteral("placed"));
    r.width = 300;
    r.height = 220;
    r.left = 40;
    r.top = 50;
    r.stayOnTop = true;
    host.showMessageWindow(r);
    MessageWindow* w = host.sharedMessageWindow();
    EXPECT_EQ(w->frameGeometry().topLeft(), QPoint(40, 50));
    EXPECT_EQ(w->frameGeometry().size(), QSize(300, 220));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);

    MessageWindowRequest kept = Request(QStringLiteral("kept"));
    kept.width = 400;
    kept.left = 100;
    kept.memorised = true;
    host.showMessageWindow(kept);
    EXPECT_EQ(w->frameGeometry(), QRect(40, 50, 300, 220));
    EXPECT_EQ(w->text(), QStringLiteral("kept"));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);

    kept.memorised = false;
    host.showMessageWindow(kept);
    EXPECT_EQ(w->frameGeometry(), QRect(100, 50, 400, 220));
}

TEST_F(MessageWindows, AFreshWindowWithoutPlaceIsCentred) {
    host.showMessageWindow(Request(QStringLiteral("centred")));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect frame = host.sharedMessageWindow()->frameGeometry();
    // Without a size or place, a fresh window is centred on the primary screen to within 1 pixel.
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1);
}

TEST_F(MessageWindows, CentringUsesTheWindowsOwnSizeAndMovesEvenAKeptWindow) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    MessageWindowRequest r = Request(QStringLiteral("first"));
    r.width = 300;
    r.height = 220;
    r.left = 10;
    r.centreTop = true;
    host.showMessageWindow(r);
    MessageWindow* w = host.sharedMessageWindow();
    // centreTop alone centres vertically using the window's own 220-pixel height while left stays
    // 10: a 1080-pixel screen gives y = 540 - 110 = 430.
    EXPECT_EQ(w->frameGeometry(), QRect(10, screen.height() / 2 - 220 / 2, 300, 220));

    // A kept window ignores size and place, but not MSG_CENTERED.
    MessageWindowRequest kept = Request(QStringLiteral("kept"));
    kept.width = 500;
    kept.memorised = true;
    kept.centred = kept.centreLeft = kept.centreTop = true;
    host.showMessageWindow(kept);
    // On a 1920x1080 screen the kept 300x220 window moves to (810,430); the width of 500 in the
    // request is ignored.
    EXPECT_EQ(w->frameGeometry(),
              QRect(screen.width() / 2 - 150, screen.height() / 2 - 110, 300, 220));
}

// A modal request replaces a modeless shared window, and showMessageWindow returns only after
// Button1 closes the modal one. No shared window is left afterwards.
TEST_F(MessageWindows, ModalWaitsUntilClosedAndReplacesAModelessSharedWindow) {
    host.showMessageWindow(Request(QStringLiteral("modeless")));
    QPointer<MessageWindow> modeless = host.sharedMessageWindow();
    bool waited = false;
    QString shownText;
    WhenModal([&](QWidget* modal) {
        waited = true;
        shownText = qobject_cast<MessageWindow*>(modal)->text();
        Child<QPushButton>(modal, "Button1")->click();
    });
    MessageWindowRequest modal = Request(QStringLiteral("modal"));
    modal.modal = true;
    host.showMessageWindow(modal);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(waited);
    EXPECT_EQ(shownText, QStringLiteral("modal"));
    EXPECT_TRUE(modeless.isNull());
    EXPECT_EQ(host.sharedMessageWindow(), nullptr);
}

// Each activation reason maps to a fixed list of event names and values. Trigger, Context and
// MiddleClick give a down and up pair at the click point, and Trigger adds OnClick. DoubleClick
// gives only OnDblClick, and Unknown gives nothing.
TEST(GuiTrayIcon, ActivationsGiveTheScriptEvents) {
    const QPoint at(12, 34);
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        Qt::KeyboardModifiers modifiers;
        QList<TrayEvent> expected;
    } cases[] = {
        {QSystemTrayIcon::Trigger,
         Qt::NoModifier,
         {{"OnMouseDown", {0, 8, 12, 34}}, {"OnMouseUp", {0, 0, 12, 34}}, {"OnClick", {}}}},
        {QSystemTrayIcon::Context,
         Qt::ShiftModifier | Qt::ControlModifier,
         {{"OnMouseDown", {1, 1 | 4 | 16, 12, 34}}, {"OnMouseUp", {1, 1 | 4, 12, 34}}}},
        {QSystemTrayIcon::MiddleClick,
         Qt::AltModifier,
         {{"OnMouseDown", {2, 2 | 32, 12, 34}}, {"OnMouseUp", {2, 2, 12, 34}}}},
        {QSystemTrayIcon::DoubleClick, Qt::NoModifier, {{"OnDblClick", {}}}},
        {QSystemTrayIcon::Unknown, Qt::NoModifier, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrayEventsFor(c.reason, c.modifiers, at), c.expected) << int(c.reason);
}

// Without a system tray, the icon still accepts a missing icon file, keeps its visible flag and
// fires bound events. The run icon exists only where a tray is available.
TEST(GuiTrayIcon, WorksWithoutASystemTray) {
    GuiUiHost host;
    std::unique_ptr<TrayIcon> icon = host.createTrayIcon(QStringLiteral("tray1"));
    ASSERT_NE(icon, nullptr);
    icon->setIconFile(QStringLiteral("/no/such/icon.png"));
    icon->setHint(QStringLiteral("hint"));
    icon->setVisible(true);
    EXPECT_TRUE(icon->isVisible());
    int clicks = 0;
    EXPECT_TRUE(
        icon->bindEvent(QStringLiteral("OnClick"), [&](const QList<qint64>&) { ++clicks; }));
    EXPECT_TRUE(static_cast<GuiTrayIcon*>(icon.get())->fire(QStringLiteral("OnClick")));
    EXPECT_EQ(clicks, 1);
    host.setRunIconVisible(true, QStringLiteral("Shift+Esc To Stop"));
    host.setRunIconAlternate(true);
    host.setApplicationIcon(QStringLiteral("/no/such/icon.png"));
    EXPECT_EQ(host.runIcon() != nullptr, QSystemTrayIcon::isSystemTrayAvailable());
}

}  // namespace
