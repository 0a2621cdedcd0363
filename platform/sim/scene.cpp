/*
 * Builds a simulated desktop from a line-based scene text. Each line is split into words, the
 * first word picks screen, pixel or window, and window lines nest by indentation into a
 * parent-child tree. SceneBuilder applies screen and pixel lines at once and creates each window
 * as its line is read. What may refer forward or depends on the whole scene (owners by name,
 * maximising, foreground and focus) waits for finish. Every error is thrown as a SceneError, which
 * ApplyScene turns into a message; the desktop keeps whatever was applied before the error.
 */
#include "platform/sim/scene.h"

#include <QFile>
#include <QHash>
#include <limits>
#include <vector>

#include "platform/sim/simdesktop.h"

namespace tl::sim {

namespace {

// One word of a statement: a bare word, a key=value pair or a quoted text.
struct Word {
    // The bare word, or the text before "=".
    QString key;
    QString value;
    // Tells "title=" (an empty value) apart from a bare "title".
    bool hasValue = false;
};

class SceneError {
public:
    explicit SceneError(QString what) : what_(std::move(what)) {}
    const QString& what() const { return what_; }

private:
    QString what_;
};

int HexDigit(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - '0';
    if (c >= u'a' && c <= u'f') return c.unicode() - 'a' + 10;
    if (c >= u'A' && c <= u'F') return c.unicode() - 'A' + 10;
    // -1 marks a character that is not a hexadecimal digit.
    return -1;
}

// Reads a quoted text starting at the opening quote; pos ends after the closing quote.
QString ReadQuoted(const QString& line, qsizetype& pos) {
    QString out;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == u'"') {
            ++pos;
            return out;
        }
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (++pos >= line.size()) break;
        switch (line[pos].unicode()) {
            case 'n':
                out += u'\n';
                break;
            case 'r':
                out += u'\r';
                break;
            case 't':
                out += u'\t';
                break;
            case '0':
                out += QChar(0);
                break;
            case 'u': {
                int code = 0;
                for (int i = 1; i <= 4; ++i) {
                    // The four digits sit at pos+1 to pos+4; running past the end of the line
                    // counts as a missing digit.
                    const int digit = pos + i < line.size() ? HexDigit(line[pos + i]) : -1;
                    if (digit < 0) throw SceneError(QStringLiteral("\\u needs four hex digits"));
                    code = code * 16 + digit;
                }
                out += QChar(code);
                // The loop's own ++pos then steps past the last digit.
                pos += 4;
                break;
            }
            default:
                out += line[pos];  // \" and \\ and any other character stand for themselves
        }
    }
    throw SceneError(QStringLiteral("unterminated quoted text"));
}

// A key stops at a blank or "=", and a quote inside a key is refused. For the line title="a b"
// hidden, the words are {title, a b, value} and {hidden, no value}. An unquoted value runs to the
// next blank and may itself hold "=" or a quote.
std::vector<Word> SplitWords(const QString& line) {
    std::vector<Word> words;
    qsizetype pos = 0;
    while (true) {
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
        if (pos >= line.size()) break;
        Word word;
        while (pos < line.size() && !line[pos].isSpace() && line[pos] != u'=') {
            if (line[pos] == u'"') throw SceneError(QStringLiteral("a quoted text needs a key="));
            word.key += line[pos++];
        }
        if (pos < line.size() && line[pos] == u'=') {
            word.hasValue = true;
            ++pos;
            if (pos < line.size() && line[pos] == u'"') {
                word.value = ReadQuoted(line, pos);
                if (pos < line.size() && !line[pos].isSpace())
                    throw SceneError(QStringLiteral("a blank must follow a quoted text"));
            } else {
                while (pos < line.size() && !line[pos].isSpace())
                    word.value += line[pos++];
            }
        }
        words.push_back(word);
    }
    return words;
}

// Returns long long so that callers can check the range before narrowing.
long long Number(const QString& text, const QString& what) {
    bool ok = false;
    const long long value = text.toLongLong(&ok);
    if (!ok) throw SceneError(QStringLiteral("%1 is not a number: %2").arg(what, text));
    return value;
}

// "x,y" as two integers.
Point Pair(const QString& text, const QString& what) {
    const QStringList parts = text.split(u',');
    if (parts.size() != 2)
        throw SceneError(QStringLiteral("%1 needs two numbers: %2").arg(what, text));
    const long long x = Number(parts[0], what), y = Number(parts[1], what);
    constexpr long long kMin = std::numeric_limits<int>::min(),
                        kMax = std::numeric_limits<int>::max();
    if (x < kMin || x > kMax || y < kMin || y > kMax)
        throw SceneError(
            QStringLiteral("%1 lies outside the range of coordinates: %2").arg(what, text));
    return {int(x), int(y)};
}

// statement must see every line in order, then finish runs once. open_ is the stack of window
// lines that later lines may nest in; names, owner references, focus, maximised windows and the
// foreground choice are collected for finish.
class SceneBuilder {
public:
    // Caps the depth of open_, and with it the depth of the window tree.
    static constexpr std::size_t kMaxNesting = 256;

    explicit SceneBuilder(SimDesktop& desktop) : desktop_(desktop) {}

    void statement(const QString& line) {
        qsizetype indent = 0;
        // Every whitespace character counts as one column of indentation, so a tab counts the same
        // as a space.
        while (indent < line.size() && line[indent].isSpace())
            ++indent;
        if (indent == line.size() || line[indent] == u'#') return;
        // At least one word comes back here, since a non-blank character remains. A line starting
        // with "=" yields a word with an empty key and a value, which the next check refuses.
        std::vector<Word> words = SplitWords(line);
        const QString keyword = words.front().key;
        if (words.front().hasValue)
            throw SceneError(QStringLiteral("a line starts with a keyword: %1").arg(keyword));
        words.erase(words.begin());
        if (keyword == QLatin1String("window")) return window(int(indent), words);
        // Only window lines use indentation for nesting, so any other indented line is an error.
        if (indent != 0) throw SceneError(QStringLiteral("only window lines are indented"));
        if (keyword == QLatin1String("screen")) return screen(words);
        if (keyword == QLatin1String("pixel")) return pixel(words);
        throw SceneError(QStringLiteral("unknown keyword: %1").arg(keyword));
    }

    void finish() {
        // Owners are resolved only here, so a window may name an owner whose line comes further
        // down.
        for (const auto& [owned, ownerName] : owners_) {
            const auto owner = names_.constFind(ownerName);
            if (owner == names_.constEnd())
                throw SceneError(QStringLiteral("no window is named %1").arg(ownerName));
            desktop_.window(owned)->owner = *owner;
        }
        // A maximised window fills the screen and keeps its given place to restore to; one
        // that is minimised as well comes back maximised.
        const Point screen = desktop_.size();
        for (WindowId id : maximized_) {
            SimWindow& w = *desktop_.window(id);
            // pos and size set both rects while lines are read, so the order of attributes does
            // not matter. With pos=10,10 size=100,50 maximized, normalRect keeps 10,10 sized 100
            // by 50 and rect becomes the screen.
            w.normalRect = w.rect;
            w.rect = {0, 0, screen.x, screen.y};
            if (w.minimized) {
                w.maximized = false;
                w.restoreMaximized = true;
            }
        }
        // Without a foreground attribute, the first visible window that is not minimised, in the
        // order topLevelWindows gives, becomes the foreground.
        if (foreground_ == 0) {
            for (WindowId id : desktop_.topLevelWindows()) {
                const SimWindow* w = desktop_.window(id);
                if (w->visible && !w->minimized) {
                    foreground_ = id;
                    break;
                }
            }
        }
        if (foreground_ != 0) desktop_.setForeground(foreground_);
        // setFocus is called for each marked window in the order their lines appeared.
        for (WindowId id : focus_)
            desktop_.setFocus(id);
    }

private:
    void screen(const std::vector<Word>& words) {
        if (words.size() != 2)
            throw SceneError(QStringLiteral("screen needs a width and a height"));
        // Width and height are bare words, as in "screen 800 600".
        const long long width = Number(words[0].key, QStringLiteral("width"));
        const long long height = Number(words[1].key, QStringLiteral("height"));
        if (width < 1 || height < 1 || width > 8192 || height > 8192)
            throw SceneError(QStringLiteral("the screen size must lie between 1 and 8192"));
        desktop_.setScreenSize(int(width), int(height));
    }

    void pixel(const std::vector<Word>& words) {
        if (words.size() != 2) throw SceneError(QStringLiteral("pixel needs x,y and a colour"));
        // As in "pixel 3,4 255": a coordinate pair and then a number.
        desktop_.setPixel(Pair(words[0].key, QStringLiteral("pixel")),
                          Number(words[1].key, QStringLiteral("colour")));
    }

    // The parent of a window line at this indentation: a deeper line nests in the window above,
    // an equal one is its sibling, a shallower one closes levels down to a sibling.
    WindowId parentFor(int indent) {
        bool closed = false;
        while (!open_.empty() && open_.back().indent > indent) {
            open_.pop_back();
            closed = true;
        }
        if (!open_.empty() && open_.back().indent == indent) {
            // The sibling is popped so that the new window takes its place on the stack.
            open_.pop_back();
        } else if (closed) {
            throw SceneError(QStringLiteral("the indentation matches no window above"));
        }
        if (open_.empty()) {
            // This also refuses a first window line that is indented.
            if (indent != 0) throw SceneError(QStringLiteral("a top-level window is not indented"));
            return 0;
        }
        return open_.back().id;
    }

    void window(int indent, const std::vector<Word>& words) {
        const WindowId parent = parentFor(indent);
        // Checked after parentFor has popped, so the count is the number of open levels above the
        // new window.
        if (open_.size() >= kMaxNesting)
            throw SceneError(QStringLiteral("windows nest deeper than %1 levels").arg(kMaxNesting));
        WindowId handle = 0;
        // The handle is read before the window exists because addWindow takes it; if several
        // handle words appear, the last one wins.
        for (const Word& w : words) {
            if (w.key == QLatin1String("handle")) {
                const long long h = Number(w.value, QStringLiteral("handle"));
                if (h <= 0 || h > 0x7FFFFFFF)
                    throw SceneError(QStringLiteral("a handle lies between 1 and 2147483647"));
                handle = WindowId(h);
            }
        }
        const WindowId id = desktop_.addWindow({}, {}, parent, handle);
        if (id == 0) throw SceneError(QStringLiteral("handle %1 is taken").arg(handle));
        if (parent == 0) desktop_.placeAtBottom(id);
        // Pushed before the attributes run, so errors in them still leave the window open for
        // nesting.
        open_.push_back({indent, id});
        for (const Word& w : words)
            attribute(id, w);
    }

    void attribute(WindowId id, const Word& word) {
        SimWindow& w = *desktop_.window(id);
        const QString& key = word.key;
        static const QStringList kFlags = {
            QStringLiteral("hidden"),     QStringLiteral("minimized"), QStringLiteral("maximized"),
            QStringLiteral("foreground"), QStringLiteral("focus"),     QStringLiteral("noclose")};
        static const QStringList kValued = {
            QStringLiteral("title"),   QStringLiteral("class"),  QStringLiteral("text"),
            QStringLiteral("pos"),     QStringLiteral("size"),   QStringLiteral("handle"),
            QStringLiteral("name"),    QStringLiteral("owner"),  QStringLiteral("pid"),
            QStringLiteral("process"), QStringLiteral("thread"), QStringLiteral("check")};
        if (!kFlags.contains(key) && !kValued.contains(key))
            throw SceneError(QStringLiteral("unknown window attribute: %1").arg(key));
        // Flags must not carry "=" and valued keys must carry it: "hidden=1" and a bare "title"
        // both fail, while "title=" is accepted with an empty value.
        if (kFlags.contains(key) == word.hasValue)
            throw SceneError(word.hasValue ? QStringLiteral("%1 takes no value").arg(key)
                                           : QStringLiteral("%1 needs a value").arg(key));
        if (key == QLatin1String("title")) {
            w.title = word.value;
        } else if (key == QLatin1String("class")) {
            w.className = word.value;
        } else if (key == QLatin1String("text")) {
            w.text = word.value;
        } else if (key == QLatin1String("pos")) {
            const Point p = Pair(word.value, key);
            w.rect = SizedRect(p.x, p.y, w.rect.width(), w.rect.height());
            w.normalRect = w.rect;
        } else if (key == QLatin1String("size")) {
            const Point s = Pair(word.value, key);
            if (s.x < 0 || s.y < 0) throw SceneError(QStringLiteral("a size is not negative"));
            w.rect = SizedRect(w.rect.left, w.rect.top, s.x, s.y);
            w.normalRect = w.rect;
        } else if (key == QLatin1String("handle")) {
            // taken when the window was made
        } else if (key == QLatin1String("name")) {
            // Names are unique across the whole scene, not only among siblings.
            if (names_.contains(word.value))
                throw SceneError(QStringLiteral("two windows are named %1").arg(word.value));
            names_.insert(word.value, id);
        } else if (key == QLatin1String("owner")) {
            if (w.parent != 0)
                throw SceneError(QStringLiteral("only top-level windows have owners"));
            // Kept as text until finish, which looks up the name.
            owners_.push_back({id, word.value});
        } else if (key == QLatin1String("pid")) {
            w.pid = Number(word.value, key);
        } else if (key == QLatin1String("process")) {
            // pid and process both set w.pid, so whichever comes later on the line wins.
            w.pid = processFor(word.value);
        } else if (key == QLatin1String("thread")) {
            w.thread = std::uint64_t(Number(word.value, key));
        } else if (key == QLatin1String("check")) {
            const long long state = Number(word.value, key);
            if (state < 0 || state > 2) throw SceneError(QStringLiteral("check is 0, 1 or 2"));
            w.checkState = int(state);
        } else if (key == QLatin1String("hidden")) {
            w.visible = false;
        } else if (key == QLatin1String("minimized")) {
            w.minimized = true;
        } else if (key == QLatin1String("maximized")) {
            w.maximized = true;
            maximized_.push_back(id);
        } else if (key == QLatin1String("foreground")) {
            if (w.parent != 0)
                throw SceneError(QStringLiteral("only a top-level window is foreground"));
            // The last foreground attribute in the scene wins.
            foreground_ = id;
        } else if (key == QLatin1String("focus")) {
            focus_.push_back(id);
        } else if (key == QLatin1String("noclose")) {
            w.acceptsClose = false;
        }
    }

    // Windows that name the same path share one process; paths are compared exactly.
    std::int64_t processFor(const QString& path) {
        const auto known = processes_.constFind(path);
        if (known != processes_.constEnd()) return *known;
        const std::int64_t pid = desktop_.addProcess(path);
        processes_.insert(path, pid);
        return pid;
    }

    struct Open {
        int indent;
        WindowId id;
    };
    SimDesktop& desktop_;
    std::vector<Open> open_;  // the window lines that later lines may nest in
    QHash<QString, WindowId> names_;
    QHash<QString, std::int64_t> processes_;
    std::vector<std::pair<WindowId, QString>> owners_;
    std::vector<WindowId> focus_;
    std::vector<WindowId> maximized_;
    WindowId foreground_ = 0;
};

}  // namespace

bool ApplyScene(SimDesktop& desktop, const QString& text, QString* error) {
    SceneBuilder builder(desktop);
    // Splitting on LF and chopping a trailing CR lets files with CR LF line ends work too.
    QStringList lines = text.split(u'\n');
    int number = 0;
    try {
        for (QString& line : lines) {
            ++number;
            if (line.endsWith(u'\r')) line.chop(1);
            builder.statement(line);
        }
        number = 0;
        builder.finish();
    } catch (const SceneError& e) {
        if (error)
            *error =
                number > 0 ? QStringLiteral("line %1: %2").arg(number).arg(e.what()) : e.what();
        return false;
    }
    return true;
}

bool LoadScene(SimDesktop& desktop, const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read scene %1: %2").arg(path, file.errorString());
        return false;
    }
    // The file is read as UTF-8, and a leading byte-order mark is dropped so it does not become
    // part of the first keyword.
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QString why;
    if (ApplyScene(desktop, text, &why)) return true;
    if (error) *error = QStringLiteral("scene %1: %2").arg(path, why);
    return false;
}

}  // namespace tl::sim
