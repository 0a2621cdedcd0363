// The variable store of a run: a stack of scope levels, each with its variables in creation
// order and a sorted index of their upper-case names.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

class TrayIcon;

// One variable.
struct TVariableTable {
    QString name;  // upper case
    QString value;
    int line = 0;               // only _LINE_NUM uses it: the current line number
    std::uint64_t lastSet = 0;  // tick count of the last assignment
    int arrayFlag = 0;          // 1 for variables created by ArrayDim
};

// Variable names compare case-insensitively, character by character, so a name keeps its
// length when upper-cased.
QString UpperName(QStringView name);
struct NameLess {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const;
};

// The sorted name index of a level: upper-case name -> position in the variables list.
class tMySL {
public:
    int find(QStringView name) const {
        const auto it = index_.find(name);
        return it == index_.end() ? -1 : it->second;
    }
    void insert(const QString& upperName, int position) { index_.emplace(upperName, position); }
    void clear() { index_.clear(); }
    std::size_t size() const { return index_.size(); }

private:
    std::map<QString, int, NameLess> index_;
};

// A message window a Message command left open: the host's window id and its recorded left
// and top.
struct TOpenWindow {
    int windowId = 0;
    int left = 0;
    int top = 0;
};

// A per-run resource a command opened (database or Telnet connection, COM object); released
// once, when the run that created the store ends.
class RunResource {
public:
    virtual ~RunResource() = default;
};

// One scope level.
struct tVarTable {
    std::vector<TVariableTable> variables;
    tMySL index;

    // Resources commands open; commands use those of level 0.
    std::vector<std::unique_ptr<RunResource>> dbConnections;
    std::vector<std::unique_ptr<RunResource>> telnetConnections;
    std::vector<std::unique_ptr<RunResource>> comObjects;
    std::vector<std::unique_ptr<TrayIcon>> trayIcons;  // entries become null when deleted
    std::vector<TOpenWindow> openWindows;

    // Run header, used in level 0 only.
    QString logLevel;
    QString logReset;
    QString logFile;
    int debugMode = 0;
    QString macroName;
    bool exitFlag = false;

    tVarTable();
    ~tVarTable();
    tVarTable(tVarTable&&) noexcept;
    tVarTable& operator=(tVarTable&&) noexcept;

    // Position of a variable by name (any case), -1 when absent.
    int find(QStringView name) const { return index.find(name); }
    // Appends a variable; the name must be upper case and absent.
    TVariableTable& append(const QString& upperName, const QString& value, int arrayFlag = 0);
};

// The stack of levels; level 0 is global, the last one is the top. A deque, so that pushing a
// level keeps references to the others valid.
using tVarArray = std::deque<tVarTable>;

// Tick count of assignments: milliseconds, strictly increasing so that the watch list can
// order variables by the time they were last set.
std::uint64_t NextAssignmentTick();
// The last tick handed out; it changes whenever a variable is set or a level comes or goes.
std::uint64_t CurrentAssignmentTick();
