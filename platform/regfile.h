// The registry's data model and its REGEDIT4 text form: keys with case-insensitive names holding
// typed values, the reader (lenient: it keeps what it cannot read, line by line, so a rewrite
// loses nothing) and the writer.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace tl::reg {

enum class Root { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig, DynData };
inline constexpr int kRootCount = 6;

QString RootName(Root root);
// A root by its full name, exactly as scripts write it (upper case).
std::optional<Root> RootFromName(const QString& name);

// Value types by their system numbers; a file may hold others (hex(N)), kept as raw bytes.
namespace RegType {
inline constexpr quint32 None = 0, String = 1, ExpandString = 2, Binary = 3, DWord = 4,
                         MultiString = 7, QWord = 11;
}

struct RegValue {
    quint32 type = RegType::String;
    QString text;        // String and ExpandString
    quint32 number = 0;  // DWord
    QByteArray bytes;    // Binary and every other type

    static RegValue String(const QString& text);
    static RegValue Expand(const QString& text);
    static RegValue DWord(quint32 number);
    static RegValue Binary(const QByteArray& bytes);
    static RegValue Raw(quint32 type, const QByteArray& bytes);
    bool operator==(const RegValue&) const = default;
};

// A value as scripts and settings read it: String and ExpandString as stored, DWord as a
// signed decimal number, Binary as the upper-case hexadecimal digits of its first
// binaryBytesShown bytes (none by default); other types give the empty text.
QString ValueText(const RegValue& value, int binaryBytesShown = 0);

// One key: its name as first written, its values in order and its subkeys in order. Names of
// values and subkeys compare case-insensitively.
class RegKey {
public:
    QString name;
    QList<std::pair<QString, RegValue>> values;
    std::vector<RegKey> subkeys;

    const RegValue* value(const QString& valueName) const;
    // Replaces a value of that name (keeping the stored name) or appends a new one.
    void setValue(const QString& valueName, const RegValue& value);
    bool removeValue(const QString& valueName);

    const RegKey* find(const QStringList& path) const;
    RegKey* find(const QStringList& path);
    // The key at the path, created with its missing parents.
    RegKey& ensure(const QStringList& path);
    // Removes the key at the path (not the key itself for an empty path).
    bool remove(const QStringList& path);

    bool operator==(const RegKey&) const = default;
};

// Names compare as the registry compares them: case-insensitively.
bool SameName(const QString& a, const QString& b);
// A key path as scripts write it: names separated by "\"; empty names are ignored.
QStringList SplitKeyPath(const QString& path);
// A key or value name the text form can hold (no line breaks).
bool IsStorableName(const QString& name);
// Replaces lone surrogates, which no file encoding can hold, by U+FFFD.
QString ValidText(const QString& text);

// Lines a reader could not use (damaged lines, sections of another root, comments), kept
// byte for byte so a rewrite holds them where they stood: after the values of the key whose
// section they followed, or before the first key.
struct KeptBlock {
    QString anchor;  // case-folded full path of the key, empty: before the first key
    QList<QByteArray> lines;
    bool operator==(const KeptBlock&) const = default;
};

// One change a registry file describes.
struct RegOp {
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind = CreateKey;
    Root root = Root::CurrentUser;
    QStringList path;
    QString name;
    RegValue value;
};

struct RegParse {
    std::vector<RegOp> ops;
    std::vector<KeptBlock> kept;
    QStringList problems;   // "line N: reason: text", one per skipped line
    bool version5 = false;  // "Windows Registry Editor Version 5.00": hex(1)/hex(2) are UTF-16
};

// Reads a registry file: REGEDIT4 or version 5 header, UTF-16 with byte-order mark, otherwise
// UTF-8 or Windows-1252 line by line. With onlyRoot, sections of other roots are skipped.
RegParse ParseRegText(const QByteArray& bytes, std::optional<Root> onlyRoot = std::nullopt);
// Applies the changes of one root to a tree.
void ApplyOps(RegKey& tree, Root root, const std::vector<RegOp>& ops);

// The text (UTF-8, CR LF) of a whole root with the kept lines in their places: REGEDIT4, or
// version 5 for a file that came with that header, so its kept lines keep their meaning.
QByteArray WriteRegText(Root root, const RegKey& tree, const std::vector<KeptBlock>& kept,
                        bool version5 = false);
// The REGEDIT4 text of one key and its subkeys, for export.
QByteArray ExportRegText(Root root, const QStringList& path, const RegKey& key);

}  // namespace tl::reg
