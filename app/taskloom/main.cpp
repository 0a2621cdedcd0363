// taskloom: the application. Until its windows arrive it offers the command-line paths: a
// macro command line runs and exits, --remote asks the running instance, and a start without
// a command line schedules the library (hot keys, triggers, the instance channel) headless.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/common/apphost.h"
#include "app/console/desktopchoice.h"
#include "commands/commands.h"
#include "engine/loomscript.h"
#include "manager/commandlinerun.h"
#include "manager/datafolder.h"
#include "manager/desktopintegration.h"
#include "manager/download.h"
#include "manager/groups.h"
#include "manager/instancechannel.h"
#include "manager/librarycommands.h"
#include "manager/librarylock.h"
#include "manager/schedulerservice.h"
#include "manager/serverplugin.h"
#include "manager/settings.h"
#include "manager/startswitches.h"
#include "manager/ui/mainform.h"
#include "manager/ui/trayicon.h"

namespace {

// Printed to stdout with --help, and to stderr when --remote comes without a command line.
constexpr const char* kUsage =
    "usage: taskloom [-HIDE] [-NOSYSTRAY]\n"
    "       taskloom MACRO-COMMAND-LINE\n"
    "       taskloom --remote \"MACRO-COMMAND-LINE\"\n";

constexpr const char* kHelp =
    "The Taskloom macro manager.\n"
    "\n"
    "  MACRO-COMMAND-LINE   a macro name, a script path or an http(s):// address, optionally\n"
    "                       followed by \" /name=value ...\" parameters and /LOGFILE=path;\n"
    "                       it runs and the program exits\n"
    "  --remote \"LINE\"      asks the running Taskloom (else the scheduler service) to run\n"
    "                       the command line and prints its reply\n"
    "  -HIDE, -NOSYSTRAY    start without showing the window or the tray icon\n"
    "\n"
    "Exit status of --remote: 0 the macro ran, 1 nothing of that name was found,\n"
    "2 no Taskloom runs or the request was refused.\n";

// The icon shipped beside the program (the theme's own is preferred).
QString ShippedIconPath() {
    // Used only when the icon theme has no "taskloom" icon.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/resources/icons/taskloom.svg");
}

// Prefixes the message with the program name and returns 2, the could-not-start status.
int Fail(const QString& message) {
    std::fprintf(stderr, "taskloom: %s\n", qPrintable(message));
    return 2;
}

// --remote: the running application, else the scheduler service.
int Remote(const QString& commandLine) {
    // reply keeps the last answer. After the loop it holds the reply of the first channel that had
    // an instance, or NoInstance when neither did.
    InstanceReply reply;
    // The application is asked first; the scheduler service is asked only when no application
    // instance answered.
    for (const char* channel : {kApplicationChannel, kSchedulerChannel}) {
        InstanceClient client{QLatin1String(channel)};
        // A run may take long: the reply comes when the macro has ended.
        client.setTimeout(24 * 3600 * 1000);
        reply = client.send({InstanceRequestKind::Run, commandLine});
        // Any status but NoInstance ends the search, including a refusal, so a refused request is
        // not passed on to the scheduler.
        if (reply.status != InstanceStatus::NoInstance) break;
    }
    switch (reply.status) {
        case InstanceStatus::Ok:
            std::fputs(reply.text.toUtf8().constData(), stdout);
            std::fputc('\n', stdout);
            return 0;
        case InstanceStatus::NotFound:
            std::fprintf(stderr, "%s\n", kCommandLineNotFound);
            return 1;
        case InstanceStatus::NoInstance:
            return Fail(QStringLiteral("no Taskloom instance or scheduler service is running"));
        // Any other status maps to 2, with the reply text as the reason.
        default:
            return Fail(QStringLiteral("the request was not served: %1").arg(reply.text));
    }
}

// Runs the scheduler of the application until a signal ends the program.
class ManagerRuntime : public ManagerHost {
public:
    // Messages are dropped while no UI host is set.
    void showMessage(const QString& text, MsgKind kind) override {
        if (ui) ui->messageBox(text, kind, mbOK);
    }
    void libraryWriteFailed(const QString& message) override {
        showMessage(message, MsgKind::Error);
    }
    // Asks through the UI host with masked entry and no browse button. It returns nothing when
    // there is no UI host or the box gives no answer, and the macro name is not used in the
    // prompt.
    std::optional<QString> askPassword(const QString& name) override {
        if (!ui) return std::nullopt;
        InputBoxRequest request;
        request.caption = QStringLiteral("Taskloom");
        request.prompt = QStringLiteral("This macro has been encrypted. ") + u'\n' +
                         QStringLiteral("Please enter the password for this macro :");
        request.password = true;
        request.browse = InputBoxRequest::Browse::None;
        (void)name;
        return ui->inputBox(request);
    }
    // Returns whether "Don't show this dialog again" was ticked; false, with no box shown, while
    // there is no main window.
    bool showRunReminder(const QString& text) override {
        if (!window) return false;
        QMessageBox box(QMessageBox::Information, QStringLiteral("Taskloom"), text, QMessageBox::Ok,
                        window);
        // The check box is a child of box, so it lives until box is destroyed at the end of the
        // method, after its state has been read.
        auto* dontShow = new QCheckBox(QObject::tr("Don't show this dialog again"), &box);
        box.setCheckBox(dontShow);
        box.exec();
        return dontShow->isChecked();
    }
    // Keeps the window's running text and the tray's running state in step; either one may be
    // absent.
    void runningChanged(bool running) override {
        if (window) window->updateRunningText();
        if (tray) tray->setRunning(running);
    }
    // Does nothing until main sets closeMainWindow, and again after main clears it when the event
    // loop has ended.
    void closeWhenIdle() override {
        if (closeMainWindow) closeMainWindow();
    }
    std::function<void()> closeMainWindow;
    void processEvents() override { QCoreApplication::processEvents(); }
    // These three pointers are set by main once the UI host, window and tray exist, and are
    // cleared after the event loop, so later scheduler callbacks find nothing to touch.
    UiHost* ui = nullptr;
    TTaskloomMainForm* window = nullptr;
    TTaskloomTray* tray = nullptr;
};

// The group tree of the data folder; a library without one gets its first group "General".
void LoadGroupTree(GroupTree& tree, SchedulerService& service, UiHost& ui) {
    // A missing tree file means a new library. Its first group is created and the records are
    // saved; otherwise the file is loaded.
    const QString treePath = service.dataFolder() + u'/' + QLatin1String(kGroupsTreeName);
    if (!QFileInfo::exists(treePath)) {
        bool created = false;
        {
            // The lock covers only the group creation and is released at the end of the inner
            // block, before SaveLibrary takes it again.
            LibraryLock lock(service.dataFolder());
            created = CreateFirstGroup(service.dataFolder(), tree, service.macros()).has_value();
        }
        // The records now name the new group (the write takes the lock itself).
        if (created) service.scheduler().SaveLibrary(true);
        return;
    }
    // load returns a message only when something went wrong; it is shown as a warning and start-up
    // goes on.
    if (const std::optional<QString> message = tree.load(treePath))
        ui.messageBox(*message, MsgKind::Warning, mbOK);
}

}  // namespace

int main(int argc, char** argv) {
    // Scripts show their boxes as windows when there is a display.
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY");
    // Widgets are possible only with a display. Without one a core application is made, and
    // MakeUiHost below gets false so it builds no windows.
    std::unique_ptr<QCoreApplication> app = display
                                                ? std::make_unique<QApplication>(argc, argv)
                                                : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Taskloom"));
    QStringList params = app->arguments();
    params.removeFirst();
    // Only a first argument of --help or -h shows help; later arguments go to the switch parser.
    if (params.value(0) == QLatin1String("--help") || params.value(0) == QLatin1String("-h")) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    // The parser also receives the DisAllowMultInst setting flag.
    const StartSwitches start =
        ParseStartSwitches(params, SettingFlag(QStringLiteral("DisAllowMultInst")));
    if (start.remote) {
        // --remote with an empty or blank line is a usage error, status 2.
        if (start.remoteCommandLine.trimmed().isEmpty()) {
            std::fputs(kUsage, stderr);
            return 2;
        }
        return Remote(start.remoteCommandLine);
    }
    if (start.editor || start.record)
        return Fail(QStringLiteral("the editor and the recorder are not part of this build yet"));

    QString error;
    // With a display this drives the real X server, and without one the simulated desktop; this
    // program has no xvfb choice.
    std::unique_ptr<DesktopChoice> desktop =
        OpenDesktop(display ? QStringLiteral("x11") : QStringLiteral("sim"), &error);
    if (!desktop) return Fail(error);
    // The host's modal pump uses this desktop, so desktop is declared before ui and destroyed
    // after it.
    std::unique_ptr<UiHost> ui = MakeUiHost(display, *desktop->desktop);
    TfrmLoomScript engine(*ui, *desktop->desktop, app->arguments());
    RegisterAllCommands(engine);
    ManagerRuntime host;
    host.ui = ui.get();
    // From here on, SIGINT and SIGTERM end the event loop with 0 instead of killing the process,
    // so the shutdown after app->exec() still runs.
    QuitOnSignals();

    SchedulerServiceOptions options;
    options.writesSchedRun = false;
    if (start.commandLineRun) {
        // Run the command line and exit; nothing else schedules in this process.
        MacroList macros;
        // Only a local list and scheduler are built here. No SchedulerService is created, so no
        // instance channel is served and nothing else schedules.
        MacroScheduler scheduler(macros, engine, host);
        const QString folder = StartDataFolder();
        scheduler.setDataFolder(folder);
        // The old library is migrated before the macro file is read.
        MigrateOldLibrary(folder);
        {
            // The lock covers only reading the macro file and is released before the run starts.
            LibraryLock lock(folder);
            macros.load(folder + u'/' + QLatin1String(kMacroFileName));
        }
        const CommandLineOutcome outcome =
            RunCommandLineText(scheduler, start.macroCommandLine, RunPath::CommandLine);
        // A failed download asks whether to see the server's response, and shows it only on Yes.
        if (outcome.downloadFailed) {
            if (ui->messageBox(RetrieveFailedQuestion(outcome.address), MsgKind::Information,
                               mbYes | mbNo) == mrYes)
                ui->messageBox(outcome.serverResponse, MsgKind::Information, mbOK);
        } else if (!outcome.found) {
            ui->messageBox(QLatin1String(kCommandLineNotFound), MsgKind::Information, mbOK);
        }
        // Status 0 whether or not the macro was found.
        return 0;
    }

    // A normal start: one instance per user unless several are allowed.
    SchedulerService service(options, engine, host);
    // alreadyRunning tells a failure caused by another instance holding the channel apart from any
    // other failure.
    bool alreadyRunning = false;
    if (!service.serveChannel(QLatin1String(kApplicationChannel), false, &alreadyRunning, &error)) {
        // In single-instance mode the running instance is brought to the front and this one exits
        // with 0.
        if (alreadyRunning && !start.skipSingleInstance) {
            InstanceClient{QLatin1String(kApplicationChannel)}.send(
                {InstanceRequestKind::Activate, QString()});
            return 0;
        }
        // With several instances allowed, this one goes on without the channel. Another failure is
        // printed, and start-up goes on as well.
        if (!alreadyRunning) std::fprintf(stderr, "taskloom: %s\n", qPrintable(error));
    }
    // Two schedulers would run every macro twice: the service stops and writes its library
    // before this one reads it.
    const bool handBack = !start.service;
    if (handBack) {
        InstanceClient scheduler{QLatin1String(kSchedulerChannel)};
        // The stop request waits at most 5 s. Its reply is not checked, so start-up goes on
        // whether or not a service answered.
        scheduler.setTimeout(5000);
        scheduler.send({InstanceRequestKind::StopScheduler, QString()});
    }
    // The first start (no data folder chosen yet) writes the start-up defaults once the
    // folder exists.
    const bool firstStart = ReadSetting(QStringLiteral("DataDir")).isEmpty();
    if (!service.start(&error)) return Fail(error);
    if (firstStart) WriteFirstStartSettings(service.dataFolder());
    // The auto-logon start's macro runs first; the session is left as it is.
    service.scheduler().RunAutoLogonStart();

    // The server plug-in is optional. When it loads, it gets the ServerPort and ServerPass
    // settings and the path of the instance channel.
    ServerPlugin plugin;
    if (plugin.load())
        plugin.initialize(ReadSetting(QStringLiteral("ServerPort")),
                          ReadSetting(QStringLiteral("ServerPass")), service.channelPath());

    // The main window, when there is a display.
    GroupTree tree;
    // window and tray are declared outside the display block, so they outlive the event loop; both
    // stay null without a display.
    std::unique_ptr<TTaskloomMainForm> window;
    std::unique_ptr<TTaskloomTray> tray;
    if (display) {
        // Wayland only triggers a warning; start-up goes on as usual.
        if (IsWaylandSession())
            std::fprintf(stderr,
                         "taskloom: this is a Wayland session: hot keys, triggers, the "
                         "recorder and the window commands see only X11 (XWayland) "
                         "programs.\n");
        LoadGroupTree(tree, service, *ui);
        // The groups ini file names the current group, and group 0 is used when ReadCurGroup gives
        // nothing.
        const QString ini = service.dataFolder() + u'/' + QLatin1String(kGroupsIniName);
        window = std::make_unique<TTaskloomMainForm>(
            MainFormLibrary{&service.macros(), &tree, service.dataFolder()});
        window->setWindowIcon(
            QIcon::fromTheme(QStringLiteral("taskloom"), QIcon(ShippedIconPath())));
        host.window = window.get();
        window->loadLayout();
        window->loadGroups(ReadCurGroup(ini, tree).value_or(0));
        // The handler captures window by reference and checks it. It is removed after the event
        // loop, before window is destroyed.
        service.macros().setRefreshHandler([&window] {
            if (window) window->refreshList();
        });
        TTaskloomMainForm* form = window.get();
        MacroScheduler& scheduler = service.scheduler();
        QObject::connect(form->action(QStringLiteral("actRunNow")), &QAction::triggered, form,
                         [form, &scheduler] {
                             const QList<int> selected = form->selectedMacroIndexes();
                             // Run Now acts only when exactly one macro is selected; the list is
                             // refreshed either way.
                             if (selected.size() == 1) scheduler.RunNow(selected.first());
                             form->refreshList();
                         });
        QObject::connect(form->action(QStringLiteral("actStop")), &QAction::triggered, form,
                         [&engine] { engine.StopScript(); });
        // Every library change made in the form is written at once.
        form->setLibraryChanged([&scheduler] { scheduler.SaveLibrary(true); });
        // Delete and Remove from Group: records and files together; hot keys and custom
        // triggers follow the new list.
        const auto removeSelected = [form, &scheduler, &service](bool deleteFiles) {
            const QString folder = service.dataFolder();
            // Nothing is removed from a linked group.
            if (IsLinkedGroup(folder + u'/' + QLatin1String(kGroupsIniName), form->currentGroup()))
                return;
            const QList<int> selected = form->selectedMacroIndexes();
            if (selected.isEmpty()) return;
            // Only Delete asks for confirmation; Remove from Group acts at once.
            if (deleteFiles &&
                QMessageBox::question(form, QStringLiteral("Taskloom"),
                                      QObject::tr("Are you sure you want to delete the selected "
                                                  "macro(s)?")) != QMessageBox::Yes)
                return;
            // Hot keys are dropped before the list changes and registered again afterwards, even
            // when nothing changed, so they follow the new list.
            scheduler.UnregisterMacroHotKeys();
            const CommandOutcome outcome =
                deleteFiles ? DeleteMacrosCommand(service.macros(), selected, folder)
                            : RemoveFromGroupCommand(service.macros(), selected);
            // The library is written only when the command changed something, but the list is
            // refreshed either way.
            if (outcome.changed) scheduler.SaveLibrary(true);
            scheduler.RegisterMacroHotKeys();
            if (!outcome.message.isEmpty())
                QMessageBox::warning(form, QStringLiteral("Taskloom"), outcome.message);
            form->refreshList();
        };
        QObject::connect(form->action(QStringLiteral("actDelete")), &QAction::triggered, form,
                         [removeSelected] { removeSelected(true); });
        QObject::connect(form->action(QStringLiteral("actRemove")), &QAction::triggered, form,
                         [removeSelected] { removeSelected(false); });
        QObject::connect(
            form->action(QStringLiteral("actViewLog")), &QAction::triggered, form,
            [form, &service] {
                const QList<int> selected = form->selectedMacroIndexes();
                // View Log needs exactly one selected macro.
                if (selected.size() != 1) return;
                const QString log = service.macros().ReadSchedFields(selected.first()).logFile;
                QString problem;
                // A macro without a log file gets a message. Otherwise the LogViewer setting
                // builds the command, and a failure to start it is shown as the problem.
                if (log.isEmpty())
                    problem = QObject::tr("There is no log file assigned to this macro.");
                else
                    StartExternal(LogViewerCommand(ReadSetting(QStringLiteral("LogViewer")), log),
                                  &problem);
                if (!problem.isEmpty())
                    QMessageBox::information(form, QStringLiteral("Taskloom"), problem);
            });
        QObject::connect(form->action(QStringLiteral("actShortcut")), &QAction::triggered, form,
                         [form, &service] {
                             const QList<int> selected = form->selectedMacroIndexes();
                             if (selected.size() != 1) return;
                             QString problem;
                             // The shortcut runs this program's own executable with the macro's
                             // name.
                             if (!WriteMacroShortcut(
                                     service.macros().ReadSchedFields(selected.first()).name,
                                     QCoreApplication::applicationFilePath(), QString(), &problem))
                                 QMessageBox::warning(form, QStringLiteral("Taskloom"), problem);
                         });
        // Closing is refused while macros run; with AllowClose they are told to stop and the
        // window closes at the first tick with none running.
        form->setCloseGuard([&service, &engine] {
            // Returning true lets the window close. While macros run, closing is refused; with
            // AllowClose the script is also told to stop, and the scheduler later closes the
            // window through closeWhenIdle.
            MacroScheduler& scheduler = service.scheduler();
            if (!scheduler.running()) return true;
            if (SettingFlag(QStringLiteral("AllowClose"))) {
                engine.StopScript();
                scheduler.requestCloseWhenIdle();
            }
            return false;
        });
        // Called by ManagerRuntime::closeWhenIdle; it is cleared after the event loop.
        host.closeMainWindow = [form] { form->close(); };
        // The desktop session ends: the library and the layout are written while it waits.
        QObject::connect(qApp, &QGuiApplication::commitDataRequest, form,
                         [form, &service](QSessionManager&) {
                             // When the session ends, the layout and the library are written
                             // before the desktop logs out.
                             form->saveLayout();
                             service.scheduler().SaveLibrary(true);
                         });
        // An Activate request from another instance shows the window, restores it, raises it and
        // gives it focus.
        service.setActivateHandler([form] {
            form->show();
            // Clears only the minimized bit, so a maximized or full-screen state is kept.
            form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
            form->raise();
            form->activateWindow();
        });
        // The tray icon, when the desktop shows one.
        TTaskloomTray::Handlers trayHandlers;
        trayHandlers.stop = [&engine] { engine.StopScript(); };
        trayHandlers.about = [form] {
            QMessageBox::about(form, QObject::tr("About Taskloom"),
                               QObject::tr("Taskloom %1\nDesktop automation for Linux.")
                                   .arg(QStringLiteral(TASKLOOM_VERSION)));
        };
        trayHandlers.exit = [form] { form->close(); };
        // Runs the macro at the given quick-launch index and refreshes the list.
        trayHandlers.quickLaunch = [&scheduler, form](int index) {
            scheduler.QuickLaunch(index);
            form->refreshList();
        };
        // With -NOSYSTRAY the tray stays null, and the host and the Hide action then leave it
        // alone.
        if (!start.noTray) {
            tray = std::make_unique<TTaskloomTray>(form, service.macros(), trayHandlers);
            host.tray = tray.get();
        }
        QObject::connect(form->action(QStringLiteral("actHide")), &QAction::triggered, form,
                         [&tray] {
                             if (tray) tray->toggleWindow();
                         });
        QObject::connect(form->action(QStringLiteral("actAbout")), &QAction::triggered, form,
                         trayHandlers.about);
        // Hidden mode, or start minimized with a tray: the window waits in the tray.
        const bool inTray = tray && tray->shown();
        const bool startMinimized = SettingFlag(QStringLiteral("StartMin"));
        // A hidden start shows no window. For example, -HIDE together with -NOSYSTRAY leaves no
        // window and no tray, and the window can then come back only through an Activate request.
        if (start.hidden || (inTray && startMinimized)) {
            if (tray) tray->windowShown(false);
        } else if (startMinimized) {
            // No tray to wait in: minimised on the task bar, so it can always be found.
            window->showMinimized();
        } else {
            window->show();
        }
        // The welcome message, only where there is a tray icon to point at.
        if (inTray && startMinimized && !start.hasParameters &&
            !SettingFlag(QStringLiteral("TrayReminder"))) {
            QMessageBox welcome(
                QMessageBox::Information, QObject::tr("Welcome to Taskloom"),
                QObject::tr("Taskloom will start minimized and place its icon in the system "
                            "tray.") +
                    QStringLiteral("\r\n") +
                    QObject::tr("To open Taskloom click this icon.  It looks like a cog-wheel.") +
                    QStringLiteral("\r\n") +
                    QObject::tr("If you prefer you can tell Taskloom not to start minimized in "
                                "Tools/Options."),
                QMessageBox::Ok);
            auto* dontShow = new QCheckBox(QObject::tr("Don't show this dialog again"), &welcome);
            welcome.setCheckBox(dontShow);
            welcome.exec();
            // Ticking the box writes TrayReminder=1, which keeps this message from appearing on
            // later starts.
            if (dontShow->isChecked())
                WriteSetting(QStringLiteral("TrayReminder"), QStringLiteral("1"));
        }
    }

    // QuitOnSignals ends the loop with status 0.
    const int status = app->exec();
    // The host pointers and the refresh handler are cleared before window and tray are destroyed
    // at the end of main, so callbacks during shutDown find nothing.
    if (window) {
        window->saveLayout();
        host.window = nullptr;
        host.tray = nullptr;
        host.closeMainWindow = nullptr;
        service.macros().setRefreshHandler(nullptr);
    }

    // Every instance that scheduled writes its library; the service takes over again.
    service.shutDown();
    // Only an instance that stopped the service restarts it, and only when the SchedSvc setting is
    // on; the request carries this instance's data folder.
    if (handBack && SettingFlag(QStringLiteral("SchedSvc"))) {
        InstanceClient scheduler{QLatin1String(kSchedulerChannel)};
        scheduler.send({InstanceRequestKind::StartScheduler, service.dataFolder()});
    }
    return status;
}
