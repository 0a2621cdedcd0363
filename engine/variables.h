// The variable store of a run: a stack of scope levels, each with its variables in creation
// order and a sorted index of their upper-case names.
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

// The sorted name index of a level: upper-case name -> position in the variables list, with a
// small cache in front so that the names a loop uses again and again are found without a
// search. Positions never change while a level exists, so cached hits stay valid; cached
// misses hold only while no name was added.
class tMySL {
public:
    int find(QStringView name) const {
        const std::size_t h = hash(name);
        Slot& slot = cache_[h % kSlots];
        if (slot.hash == h && (slot.position >= 0 || slot.size == index_.size()) &&
            equalNames(slot.name, name))
            return slot.position;
        const auto it = index_.find(name);
        slot.hash = h;
        slot.size = index_.size();
        if (it == index_.end()) {
            slot.name = name.toString();
            slot.position = -1;
        } else {
            slot.name = it->first;
            slot.position = it->second;
        }
        return slot.position;
    }
    void insert(const QString& upperName, int position) { index_.emplace(upperName, position); }
    void clear() {
        index_.clear();
        cache_ = {};
    }
    std::size_t size() const { return index_.size(); }

private:
    static constexpr std::size_t kSlots = 64;
    struct Slot {
        std::size_t hash = 0;
        std::size_t size = 0;  // names in the index when a miss was cached
        int position = -1;
        QString name;
    };
    static std::size_t hash(QStringView name) {
        std::size_t h = 1469598103934665603ull;
        for (const QChar c : name)
            h = (h ^ NameLess::upper(c.unicode())) * 1099511628211ull;
        return h;
    }
    static bool equalNames(QStringView a, QStringView b) {
        if (a.size() != b.size()) return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i] != b[i] && NameLess::upper(a[i].unicode()) != NameLess::upper(b[i].unicode()))
                return false;
        return true;
    }

    std::map<QString, int, NameLess> index_;
    mutable std::array<Slot, kSlots> cache_{};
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

// Tick count of assignments: milliseconds, strictly increasing so that the watch list can
// order variables by the time they were last set.
std::uint64_t NextAssignmentTick();
// The last tick handed out; it changes whenever a variable is set or a level comes or goes.
std::uint64_t CurrentAssignmentTick();
