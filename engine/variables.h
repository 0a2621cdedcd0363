// The variable store of a run: a stack of scope levels, each with its variables in creation
// order and a hash index of their upper-case names.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <array>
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
    static char16_t upper(char16_t c) {
        if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
        return QChar(c).toUpper().unicode();
    }
    bool operator()(QStringView a, QStringView b) const {
        const qsizetype n = a.size() < b.size() ? a.size() : b.size();
        const char16_t* x = a.utf16();
        const char16_t* y = b.utf16();
        for (qsizetype i = 0; i < n; ++i) {
            if (x[i] == y[i]) continue;
            const char16_t ux = upper(x[i]), uy = upper(y[i]);
            if (ux != uy) return ux < uy;
        }
        return a.size() < b.size();
    }
};

// The name index of a level: a hash table from the upper-case name to the position in the
// variables list. Lookups take a name in any case and allocate nothing; positions never change
// while a level exists.
class tMySL {
public:
    // Position of the variable called name (any case), -1 when absent.
    int find(QStringView name) const {
        if (slots_.empty()) return -1;
        const std::uint32_t h = hash(name);
        for (std::size_t s = h & mask();; s = (s + 1) & mask()) {
            const int e = slots_[s];
            if (e < 0) return -1;
            const Entry& entry = entries_[std::size_t(e)];
            if (entry.hash == h && equalsUpper(entry.name, name)) return entry.position;
        }
    }
    // Adds an upper-case name; a name already present keeps its first position.
    void insert(const QString& upperName, int position);
    void clear() {
        entries_.clear();
        slots_.clear();
    }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::uint32_t hash;
        int position;
        QString name;  // upper case
    };
    std::size_t mask() const { return slots_.size() - 1; }
    static std::uint32_t hash(QStringView name) {
        std::uint32_t h = 2166136261u;
        for (const QChar c : name)
            h = (h ^ NameLess::upper(c.unicode())) * 16777619u;
        return h;
    }
    // upper is upper case already; other may be in any case.
    static bool equalsUpper(const QString& upper, QStringView other) {
        if (upper.size() != other.size()) return false;
        const char16_t* a = reinterpret_cast<const char16_t*>(upper.constData());
        const char16_t* b = other.utf16();
        for (qsizetype i = 0; i < other.size(); ++i)
            if (a[i] != b[i] && a[i] != NameLess::upper(b[i])) return false;
        return true;
    }
    void rebuild(std::size_t slotCount);

    std::vector<Entry> entries_;
    std::vector<int> slots_;  // entry index, -1 for free; a power of two, at most half full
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

// Moves the variable layout on when a level is made, moved or destroyed.
struct LayoutStamp {
    LayoutStamp();
    ~LayoutStamp();
    LayoutStamp(LayoutStamp&&) noexcept;
    LayoutStamp& operator=(LayoutStamp&&) noexcept;
};

// One scope level.
struct tVarTable {
    LayoutStamp stamp;
    std::vector<TVariableTable> variables;
    tMySL index;

    // Resources commands open; commands use those of level 0.
    std::vector<std::unique_ptr<RunResource>> dbConnections;
    std::vector<std::unique_ptr<RunResource>> telnetConnections;
    std::vector<std::unique_ptr<RunResource>> comObjects;
    std::vector<std::unique_ptr<TrayIcon>> trayIcons;  // entries become null when deleted
    std::vector<TOpenWindow> openWindows;
    // State command families keep for the run, by family type.
    std::vector<std::pair<const void*, std::unique_ptr<RunResource>>> familyStates;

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

// Changes whenever a variable is created or a level comes or goes: while it stays the same, a
// variable found by name stays where it was found and no other variable hides it.
inline std::uint64_t g_variableLayout = 0;
inline std::uint64_t VariableLayout() {
    return g_variableLayout;
}

// Tick count of assignments: milliseconds, strictly increasing so that the watch list can
// order variables by the time they were last set.
inline std::uint64_t g_assignmentTick = 0;
inline std::uint64_t NextAssignmentTick() {
    return ++g_assignmentTick;
}
// The last tick handed out; it changes whenever a variable is set or a level comes or goes.
inline std::uint64_t CurrentAssignmentTick() {
    return g_assignmentTick;
}
