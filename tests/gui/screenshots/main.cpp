// Saves a picture of each window of the GUI host (message box, question box, message window,
// input box) into a folder, for people to look at: gui_screenshots FOLDER.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "gui/guiuihost.h"
#include "gui/messagewindow.h"

namespace {

// Set once in main from the first argument, before any timer fires; Save joins every picture name
// to it.
QString g_folder;

// Renders the widget into a pixmap and writes it as NAME.png in the folder. The result of save is
// not checked.
void Save(QWidget* widget, const QString& name) {
    widget->grab().save(QDir(g_folder).filePath(name + QStringLiteral(".png")));
}

// Pictures the next modal widget once it has painted, then closes it with close.
void ShootModal(const QString& name, std::function<void(QWidget*)> close) {
    // The timer is armed before the blocking box call, so it fires inside that box's event loop.
    // The 300 ms give it time to paint. With no active modal widget at that moment, nothing is
    // saved or closed.
    QTimer::singleShot(300, [name, close] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            Save(modal, name);
            close(modal);
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    g_folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_folder);
    GuiUiHost host;

    // Each ShootModal has to come before its box, because messageBox and askBox only return once
    // the box is closed.
    ShootModal(QStringLiteral("messagebox"), [](QWidget* w) { w->close(); });
    host.messageBox(QStringLiteral("Error in : Demo\r\nLine: 12 - Label not found: Finish"),
                    MsgKind::Information, mbOK | mbAbort);
    ShootModal(QStringLiteral("askbox"), [](QWidget* w) { w->close(); });
    host.askBox(QStringLiteral("Do you want to continue?"), MsgKind::Confirmation, 0, mbYes | mbNo);

    MessageWindowRequest message;
    message.text = QStringLiteral(
        "The backup of the reports folder has finished.\n"
        "128 files were copied.");
    message.dateTimeLabel = QStringLiteral("14/03/2024 10:42:07");
    message.width = 273;
    message.height = 200;
    host.showMessageWindow(message);
    // The message window is taken straight from the host's shared window, not through ShootModal.
    QTimer::singleShot(300, [&] {
        Save(host.sharedMessageWindow(), QStringLiteral("messagewindow"));
        host.sharedMessageWindow()->close();
    });
    // At 400 ms this runs after the 300 ms message-window shot, and then shows both input boxes
    // one after the other.
    QTimer::singleShot(400, [&] {
        InputBoxRequest input;
        input.prompt = QStringLiteral("Enter the name of the file to process:");
        input.defaultText = QStringLiteral("report.txt");
        ShootModal(QStringLiteral("inputbox"), [](QWidget* w) { w->close(); });
        host.inputBox(input);
        // Reuses the request, default text included, as a password field with no browse button.
        input.password = true;
        input.browse = InputBoxRequest::Browse::None;
        input.prompt = QStringLiteral("Password:");
        ShootModal(QStringLiteral("inputbox-password"), [](QWidget* w) { w->close(); });
        host.inputBox(input);
        app.quit();
    });
    return app.exec();
}
