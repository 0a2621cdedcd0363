// The run entry: the interpreter's creation, RunScript, ExecuteScript with its set-up and
// tear-down, and the text-capture library slot.
#include "engine/loomscript.h"

#include <dlfcn.h>
#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "engine/engineinternal.h"
#include "engine/eventhandlers.h"
#include "engine/jumpcache.h"
#include "engine/prexpr.h"
#include "engine/random.h"
#include "engine/textcodec.h"

namespace {

// CurrentDirEpoch lets a caller tell whether NoteCurrentDirChanged has run since it last read the
// value.
std::uint64_t g_dirEpoch = 0;
// A run has switched the screen saver off and will switch it back on.
bool g_screenSaverHeld = false;

// The kernel's name and release, for example "Linux.6.1.0" (at most 100 characters).
QString OsVersionText() {
    utsname info{};
    // If uname fails, only "Linux" is returned.
    if (uname(&info) != 0) return QStringLiteral("Linux");
    QString release = QString::fromLocal8Bit(info.release);
    qsizetype end = 0;
    // Only leading digits and dots of the release are kept, then trailing dots go:
    // "5.15.0-generic" gives "5.15.0".
    while (end < release.size() && (release[end].isDigit() || release[end] == u'.'))
        ++end;
    release = release.left(end);
    while (release.endsWith(u'.'))
        release.chop(1);
    return (QString::fromLocal8Bit(info.sysname) + u'.' + release).left(100);
}

QString UserNameText() {
    // The name comes from the effective user's password entry, falling back to the USER
    // environment variable.
    if (const passwd* pw = getpwuid(geteuid())) return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString ComputerNameText() {
    char name[256] = {};
    // One byte is held back so the buffer stays terminated even if the name is cut short. A
    // failure or an empty name gives "ERR".
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == 0) return QStringLiteral("ERR");
    return QString::fromLocal8Bit(name);
}

// The text-capture library: optional; nothing happens when it is absent.
constexpr const char* kTextCaptureLibrary = "VEdiv.so";

}  // namespace

void NoteCurrentDirChanged() {
    ++g_dirEpoch;
}
std::uint64_t CurrentDirEpoch() {
    return g_dirEpoch;
}

// Only references to the caller's cells are kept, so they must outlive the run.
RunState::RunState(tVarArray& vars, tImportsArray& imports, int& lineCell, int& goCell,
                   QStringList& watchList, int& debugMode)
    : vars(vars),
      imports(imports),
      lineCell(lineCell),
      goCell(goCell),
      watchList(watchList),
      debugMode(debugMode) {}

RunState::~RunState() = default;

TfrmLoomScript::TfrmLoomScript(UiHost& ui, tl::Desktop& desktop, QStringList processArgs)
    : ui_(ui), desktop_(desktop), processArgs_(std::move(processArgs)) {
    for (const QString& arg : processArgs_) {
        const qsizetype eq = arg.indexOf(u'=');
        // An argument like "/mode=fast" becomes the pair "mode" and "fast", split at its first
        // "=".
        if (arg.startsWith(u'/') && eq > 0)
            commandLineValues_.emplace_back(arg.mid(1, eq - 1), arg.mid(eq + 1));
    }
    const QString exe =
        QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    setProgramPath(exe);
    messageClock_.start();
    RegisterEngineHandlers(handlers_);
    // The hook captures this; the destructor removes it first so no activity reaches a destroyed
    // object.
    desktop_.setActivityHook(
        [this](bool input) { AppMessageHandler(input ? Activity::Input : Activity::Paint); });
    FormCreate();
}

TfrmLoomScript::~TfrmLoomScript() {
    desktop_.setActivityHook(nullptr);
    StopScript();
    if (vedivHandle) dlclose(vedivHandle);
    SetExpressionReporter(nullptr);
}

void TfrmLoomScript::setProgramPath(const QString& path) {
    programPath_ = path;
    programDir_ = path.isEmpty() ? QDir::currentPath() : QFileInfo(path).absolutePath();
}

bool TfrmLoomScript::processArgsContain(const QString& option) const {
    // The arguments are joined with spaces and searched as one text, so an option also matches
    // inside a longer argument or across two.
    return processArgs_.join(u' ').contains(option);
}

void TfrmLoomScript::FormCreate() {
    Randomize();
    osVersion = OsVersionText();
    // Either the dash or the slash form of the switch hides the tray icon.
    noTray = processArgsContain(QStringLiteral("-NOSYSTRAY")) ||
             processArgsContain(QStringLiteral("/NOSYSTRAY"));
    if (!noTray) ui_.setRunIconVisible(true, QStringLiteral("Shift+Esc To Stop"));
    winDir = QStringLiteral("/usr");
    sysDir = QStringLiteral("/usr/lib");
    userName = UserNameText();
    computerName = ComputerNameText();
    vbscriptAvailable = false;
    SetExpressionReporter([this](const QString& text) { ui_.plainMessage(text); });
    StopScript();
    // The idle timer exists only with an application object and calls tmrIdleTimer every 1000 ms.
    if (QCoreApplication::instance()) {
        idleTimer_ = std::make_unique<QTimer>();
        idleTimer_->setInterval(1000);
        QObject::connect(idleTimer_.get(), &QTimer::timeout, [this] { tmrIdleTimer(); });
        idleTimer_->start();
    }
}

void TfrmLoomScript::RunScript(const QString& macroName, const QString& scriptFile, QString& result,
                               bool compiled, DebugCallback reset, DebugCallback lineChanged,
                               int& lineCell, int& goCell, QStringList& watchList, int startLine,
                               int debugMode, const QString& parameters, const QString& logFile,
                               const QString& encrypted, const QString& logLevel,
                               const QString& logReset) {
    // Set only when this call loads the library, so only that load is closed at the end; a handle
    // already open stays open.
    bool loadedTextCapture = false;
    if (!vedivHandle) {
        vedivHandle = dlopen(kTextCaptureLibrary, RTLD_NOW | RTLD_LOCAL);
        loadedTextCapture = vedivHandle != nullptr;
    }
    tVarArray vars;
    vars.emplace_back();
    // A compiled run names itself after the program file, not the macro.
    vars[0].macroName = compiled ? QFileInfo(programPath_).fileName() : macroName;
    tImportsArray imports;
    LoadImports(imports);
    // A local copy, because ExecuteScript takes the debug mode by reference while this parameter
    // is a value.
    int mode = debugMode;
    ExecuteScript(macroName, scriptFile, result, nullptr, QString(), nullptr, false, imports, vars,
                  compiled, std::move(reset), std::move(lineChanged), lineCell, goCell, watchList,
                  startLine, mode, parameters, logFile, encrypted, logLevel, logReset);
    // Windows and other per-level resources are released before the variables are cleared and the
    // imports unloaded.
    ReleaseRunResources(vars);
    vars.clear();
    UnloadImports(imports);
    if (loadedTextCapture && vedivHandle) {
        dlclose(vedivHandle);
        vedivHandle = nullptr;
    }
}

QString TfrmLoomScript::RunFile(const QString& scriptFile, const QString& parameters,
                                const QString& macroName) {
    QString result;
    // The object's own line, go and watch cells are used. Encryption " " is not one of "1" to "4",
    // so the file is read as plain text, and log level "0" writes no log.
    RunScript(macroName.isEmpty() ? scriptFile : macroName, scriptFile, result, false, nullptr,
              nullptr, ownLineCell_, ownGoCell_, ownWatchList_, 0, 0, parameters, QString(),
              QStringLiteral(" "), QStringLiteral("0"), QStringLiteral("0"));
    return result;
}

void TfrmLoomScript::ExecuteScript(const QString& macroName, const QString& script, QString& result,
                                   ScriptControl* control, const QString& startSub,
                                   const QStringList* breakOnValue, bool scriptIsText,
                                   tImportsArray& imports, tVarArray& vars, bool compiled,
                                   DebugCallback reset, DebugCallback lineChanged, int& lineCell,
                                   int& goCell, QStringList& watchList, int startLine,
                                   int& debugMode, const QString& parameters,
                                   const QString& logFile, const QString& encrypted,
                                   const QString& logLevel, const QString& logReset) {
    // Level 0 must exist because the flags below are written to it.
    if (vars.empty()) vars.emplace_back();
    RunState run(vars, imports, lineCell, goCell, watchList, debugMode);
    run.control = control;
    run.macroName = macroName;
    run.startSub = startSub;
    run.breakOnValue = breakOnValue;
    run.scriptIsText = scriptIsText;
    run.compiled = compiled;
    run.reset = std::move(reset);
    run.lineChanged = std::move(lineChanged);
    run.startLine = startLine;
    run.logFile = logFile;
    run.logLevel = logLevel;
    run.logReset = logReset;

    vars[0].exitFlag = false;
    vars[0].debugMode = debugMode;
    PutVariable(QStringLiteral("_LINE_NUM"), QStringLiteral("0"), vars);

    // Text scripts are never decrypted. Without a decrypt hook, an encrypted script fails to load.
    const bool encryptedScript =
        QStringList{"1", "2", "3", "4"}.contains(encrypted) && !scriptIsText;
    bool loaded = false;
    if (scriptIsText) {
        run.lines = SplitLines(script);
        loaded = true;
    } else if (encryptedScript) {
        loaded = hooks.decryptScript && hooks.decryptScript(script, encrypted, run.lines);
    } else {
        loaded = ReadTextLines(script, run.lines) == ReadTextResult::Ok;
    }
    run.mouseButtonsSwapped = hooks.readMouseButtonOrder && hooks.readMouseButtonOrder();
    if (!loaded) {
        MessageDlg(QStringLiteral("Error Attempting to open") + QStringLiteral(" : ") + script,
                   MsgKind::Warning, 0, mbOK);
        // Even when loading fails, the result is read from MACRO_RESULT.
        result = ResolveParam(QStringLiteral("%MACRO_RESULT%"), vars);
        return;
    }
    // Only the outermost run switches the screen saver off: a nested run would find it off
    // already, and asking again would lose the settings the outer run restores.
    const bool screenSaverOff = screenSaverFlag && !scriptIsText && !g_screenSaverHeld &&
                                desktop_.screen().suspendScreenSaver();
    if (screenSaverOff) g_screenSaverHeld = true;
    // Blinking is only for a file run outside debugging.
    const bool topLevelFile = debugMode == 0 && !scriptIsText;
    if (topLevelFile) setBlinking(true);

    // The outer run is restored at the end, so nested runs unwind; the count of lines run resets
    // only for the outermost.
    RunState* outer = run_;
    if (!outer) linesRun_ = 0;
    run_ = &run;
    stop_ = false;
    paused_ = false;
    if (!scriptIsText) {
        DoVarAssigns(vars, compiled, script, parameters);
        const QString logSwitch = ResolveParam(QStringLiteral("%LOGFILE%"), vars);
        // A resolve that returns the literal "%LOGFILE%" means the variable is unset, so the log
        // passed in is kept.
        if (logSwitch != QLatin1String("%LOGFILE%")) {
            // "\DEV\NUL" names the null device, which keeps the log level as it is.
            const QString upper = logSwitch.toUpper();
            const bool nullDevice =
                upper == QLatin1String("\\DEV\\NUL") || upper == QLatin1String("/DEV/NULL");
            run.logFile = nullDevice ? QStringLiteral("/dev/null") : logSwitch;
            if (!nullDevice) {
                // A real log file forces full logging, level "3", and turns off the reset.
                run.logLevel = QStringLiteral("3");
                run.logReset = QStringLiteral("0");
            }
        }
    }
    // Only a log that is a plain file is deleted: never a device, a pipe or a folder. The path
    // is taken as the log writer takes it, with "\" as a folder separator.
    if (run.logReset == QLatin1String("1")) {
        // Backslashes become slashes: "logs\run.log" is checked as "logs/run.log".
        const QString logPath = QString(run.logFile).replace(u'\\', u'/');
        if (QFileInfo(logPath).isFile()) QFile::remove(logPath);
    }
    const QString runName = compiled       ? QStringLiteral(" : ") + programPath_
                            : scriptIsText ? QString()
                                           : QStringLiteral(" : ") + macroName;
    // Any level other than "0" or empty writes the start and finish lines.
    const bool logging = run.logLevel != QLatin1String("0") && !run.logLevel.isEmpty();
    if (logging) WriteLogLine(QStringLiteral("Started Macro") + runName, run.logFile);

    if (!startSub.isEmpty()) {
        Gosub(startSub, run);
    } else {
        run.pos = 0;
    }
    RunLoop(run);

    // The reset callback runs only in debug mode and only when one was given.
    if (debugMode > 0 && run.reset) run.reset(*this);
    if (!scriptIsText && hooks.releaseModifiers) hooks.releaseModifiers();
    run.eventHandlers.clear();
    if (logging) WriteLogLine(QStringLiteral("Finished Macro") + runName, run.logFile);
    run.lines.clear();
    // The jump cache goes along with the lines it refers to.
    run.jumps.reset();
    if (screenSaverOff) {
        desktop_.screen().resumeScreenSaver();
        // The flag is cleared only by the run that set it, so a nested run never resumes the
        // screen saver early.
        g_screenSaverHeld = false;
    }
    if (topLevelFile) setBlinking(false);
    run_ = outer;
    // The result is read after the outer run is restored, from the variables passed in.
    result = ResolveParam(QStringLiteral("%MACRO_RESULT%"), vars);
}

void TfrmLoomScript::ReleaseRunResources(tVarArray& vars) {
    for (tVarTable& level : vars) {
        // On every level, message windows are closed through the UI before their records are
        // dropped.
        for (const TOpenWindow& w : level.openWindows)
            ui_.closeMessageWindow(w.windowId);
        level.openWindows.clear();
        level.trayIcons.clear();
        level.comObjects.clear();
        level.telnetConnections.clear();
        level.dbConnections.clear();
        level.familyStates.clear();
    }
}

void TfrmLoomScript::CloseAllDialogs(tVarArray& vars) {
    // Only message windows are closed; other per-level resources stay.
    for (tVarTable& level : vars) {
        for (const TOpenWindow& w : level.openWindows)
            ui_.closeMessageWindow(w.windowId);
        level.openWindows.clear();
    }
}

void TfrmLoomScript::ReloadTextCaptureLibrary() {
    // Any open handle is closed first; when the library is absent, dlopen leaves the handle null.
    if (vedivHandle) dlclose(vedivHandle);
    vedivHandle = dlopen(kTextCaptureLibrary, RTLD_NOW | RTLD_LOCAL);
}
