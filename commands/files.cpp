// File and folder commands: copy, move, rename, delete, folders, counting and listing, sizes
// and dates, text files line by line or whole, appending, time-stamped lines, path parts, and
// the IfFileChanged condition.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "commands/commands.h"
#include "commands/params.h"
#include "commands/strictint.h"
#include "components/fileops/filehelpers.h"
#include "components/fileops/fileops.h"
#include "engine/commandcontext.h"
#include "engine/numformat.h"
#include "engine/textcodec.h"
#include "platform/atomicfile.h"

namespace {

// Markers stored in result variables instead of raising errors: kNoFile by msReadLn and
// msReadFile, kEof by msReadLn past the last line, kFileNotFound by GetFileSize, GetFileDate and
// GetFileTime.
const QString kNoFile = QStringLiteral("##NOFILE##");
const QString kEof = QStringLiteral("##EOF##");
const QString kFileNotFound = QStringLiteral("File Not Found");

// ---- Copy, move, rename, delete ----

enum class Transfer { Copy, Move, Rename };

// Shared by CopyFile, MoveFile and RenameFile. The raw parameters are split at the last comma
// before any variable is resolved, so the source may contain commas but the target may not:
// "a,b.txt,c" gives source "a,b.txt" and target "c", and a comma that appears only after resolving
// never moves the split.
void RunTransfer(CommandContext& e, const QString& params, tVarArray& vars, Transfer kind,
                 const char* command) {
    const qsizetype comma = params.lastIndexOf(u',');
    // Without a comma there is no target, so the command's error is reported and no file is
    // touched.
    if (comma < 0) {
        e.PerformError(QLatin1String(command) + QStringLiteral(" has Missing Parameter."), vars);
        return;
    }
    const QString source = e.ResolveParam(params.left(comma), vars);
    const QString target = e.ResolveParam(params.mid(comma + 1), vars);
    TShellFileOp op;
    // CF_OVERWRITE set to 1 is the only thing that turns RenameOnCollision off, and it applies to
    // all three transfers.
    op.RenameOnCollision = !e.FlagIsOne("CF_OVERWRITE", vars);
    op.AddSource(source);
    // Failures are silent; the component leaves the sources intact.
    if (kind == Transfer::Copy) {
        op.Copy(target);
    } else if (kind == Transfer::Rename || e.FlagIsOne("MF_RENAME", vars)) {
        // Reached by RenameFile, and also by MoveFile when the MF_RENAME flag is 1.
        op.Rename(target);
    } else {
        op.Move(target);
    }
}

void msCopyFile(CommandContext& e, const QString& params, tVarArray& vars) {
    RunTransfer(e, params, vars, Transfer::Copy, "CopyFile");
}

void msMoveFile(CommandContext& e, const QString& params, tVarArray& vars) {
    RunTransfer(e, params, vars, Transfer::Move, "MoveFile");
}

void msRenameFile(CommandContext& e, const QString& params, tVarArray& vars) {
    RunTransfer(e, params, vars, Transfer::Rename, "RenameFile");
}

// The whole resolved parameter text is one source, commas included; nothing is reported back.
void msDeleteFiles(CommandContext& e, const QString& params, tVarArray& vars) {
    TShellFileOp op;
    op.AddSource(e.ResolveParam(params, vars));
    op.Delete();
}

// ---- Folders ----

void msCreateDir(CommandContext& e, const QString& params, tVarArray& vars) {
    // QDir::mkdir makes a single level, so a path whose parent is missing fails, as silently as an
    // empty path is skipped.
    const QString folder = ScriptPath(e.ResolveParam(params, vars));
    if (!folder.isEmpty()) QDir().mkdir(folder);
}

void msChangeDir(CommandContext& e, const QString& params, tVarArray& vars) {
    const QString folder = e.ResolveParam(params, vars);
    const QString path = ScriptPath(folder);
    // A path that is empty, is not a folder or is refused by setCurrent reports the error with the
    // text as resolved, before ScriptPath; the engine is told of the change only after setCurrent
    // has succeeded.
    if (path.isEmpty() || !QFileInfo(path).isDir() || !QDir::setCurrent(path)) {
        e.PerformError(QStringLiteral("Directory ") + folder + QStringLiteral(" Does Not Exist."),
                       vars);
        return;
    }
    e.NoteCurrentDirChanged();
}

// ---- Counting and listing ----

// Non-folder entries matching the mask; with subfolders, depth first through real folders
// (links to folders are not followed, so a loop cannot trap the count).
qint64 CountMatching(const QString& folder, const QString& mask, bool subfolders) {
    qint64 count = 0;
    // An empty folder means the current folder, and subfolders found there are then recursed into
    // as relative paths (see base below).
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR* dir = opendir(path.constData());
    // An unreadable or missing folder counts as 0, with no error.
    if (!dir) return 0;
    QStringList nested;
    while (const dirent* entry = readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == u"." || name == u"..") continue;
        struct stat st {};
        // Some file systems leave d_type as DT_UNKNOWN; only then is the entry examined with
        // fstatat, without following links.
        bool isDir = entry->d_type == DT_DIR, isLink = entry->d_type == DT_LNK;
        if (entry->d_type == DT_UNKNOWN &&
            fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            isDir = S_ISDIR(st.st_mode);
            isLink = S_ISLNK(st.st_mode);
        }
        // A link counts as a folder when its target is one, so such a link is neither counted nor
        // entered, while a link to a file, or a broken link, is matched against the mask like a
        // file.
        if (isLink) isDir = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        if (isDir) {
            if (subfolders && !isLink) nested << name;
        } else if (WildcardMatch(mask, name)) {
            ++count;
        }
    }
    // The handle is closed before recursing, so at most one folder is open at any depth.
    closedir(dir);
    // E.g. folder "logs" with 3 matching files and a subfolder "old" holding 2 more gives 3 + 2 =
    // 5 with subfolders, 3 without.
    const QString base = folder.isEmpty() ? QString() : folder + u'/';
    for (const QString& name : nested)
        count += CountMatching(base + name, mask, true);
    return count;
}

// CountFiles>pattern,result variable,subfolder flag; the flag counts only when it resolves to
// exactly "1".
void CountFiles(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 3);
    PatternParts parts = SplitPattern(e.ResolveParam(f[0], vars));
    if (parts.mask.isEmpty()) parts.mask = QStringLiteral("*.*");
    const bool subfolders = e.ResolveParam(f[2], vars) == QLatin1String("1");
    e.PutVariable(f[1], QString::number(CountMatching(parts.folder, parts.mask, subfolders)), vars);
}

// msGetFileList>pattern,result variable,delimiter; the delimiter is ";" when the field is empty or
// resolves to empty, and GFL_TYPE set to 1 lists folders instead of files.
void msGetFileList(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 3);
    const PatternParts parts = SplitPattern(e.ResolveParam(f[0], vars));
    QString delimiter = f[2].isEmpty() ? QString() : e.ResolveParam(f[2], vars);
    if (delimiter.isEmpty()) delimiter = QStringLiteral(";");
    const EntryKind kind = e.FlagIsOne("GFL_TYPE", vars) ? EntryKind::Folders : EntryKind::Files;
    const QString mask = parts.mask.isEmpty() ? QStringLiteral("*.*") : parts.mask;
    QStringList names = MatchingEntries(parts.folder, mask, kind);
    // Listed newest-found first; a pattern without a folder gives names relative to the
    // current folder.
    const QString prefix =
        parts.folder.isEmpty() || parts.folder.endsWith(u'/') ? parts.folder : parts.folder + u'/';
    QString list;
    // Walked from the end, so for names a, b, c in folder "d" the list is "d/c;d/b;d/a"; a folder
    // already ending in "/" gets no second slash.
    for (qsizetype i = names.size() - 1; i >= 0; --i) {
        if (!list.isEmpty()) list += delimiter;
        list += prefix + names[i];
    }
    e.PutVariable(f[1], list, vars);
}

// ---- Sizes and dates ----

void GetFileSize(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    QString path = ScriptPath(e.ResolveParam(f[0], vars));
    const PatternParts parts = SplitPattern(path);
    // A mask with wildcards takes the first matching entry, file or folder; no match leaves the
    // path empty and the result "File Not Found".
    if (HasWildcards(parts.mask)) {
        const QStringList names = MatchingEntries(parts.folder, parts.mask, EntryKind::Any);
        path = names.isEmpty()
                   ? QString()
                   : (parts.folder.isEmpty() ? names[0] : parts.folder + u'/' + names[0]);
    }
    const QFileInfo info(path);
    QString result = kFileNotFound;
    // A folder reports size 0 rather than an error.
    if (!path.isEmpty() && info.exists()) result = QString::number(info.isDir() ? 0 : info.size());
    e.PutVariable(f[1], result, vars);
}

// Only a regular file gives a time, formatted from LastWriteTime with Qt's pattern letters;
// folders and missing files give "File Not Found".
void PutFileTime(CommandContext& e, const QString& params, tVarArray& vars, const char* format) {
    const QStringList f = SplitParams(params, 2);
    const QString path = ScriptPath(e.ResolveParam(f[0], vars));
    QString result = kFileNotFound;
    if (!path.isEmpty() && QFileInfo(path).isFile())
        result = LastWriteTime(path).toString(QLatin1String(format));
    e.PutVariable(f[1], result, vars);
}

void GetFileDate(CommandContext& e, const QString& params, tVarArray& vars) {
    PutFileTime(e, params, vars, "yyyyMMdd");
}

void GetFileTime(CommandContext& e, const QString& params, tVarArray& vars) {
    PutFileTime(e, params, vars, "HHmmss");
}

// ---- Text files ----

void msReadLn(CommandContext& e, const QString& params, tVarArray& vars) {
    // msReadLn>file,line number,variable: the second field is resolved first and then split again,
    // so the line number and the variable name may both come from one variable.
    const QStringList f = SplitParams(params, 2);
    const QString path = ScriptPath(e.ResolveParam(f[0], vars));
    const QStringList rest = SplitParams(e.ResolveParam(f[1], vars), 2);
    const QString& variable = rest[1];
    const std::optional<qint64> number = StrictInt(e.ResolveParam(rest[0], vars));
    // A number that StrictInt refuses is reported like a missing file.
    if (!number || !QFileInfo(path).isFile()) {
        e.PutVariable(variable, kNoFile, vars);
        return;
    }
    // Files without a mark report system error numbers, files with one -1.
    const bool ansi = !HasByteOrderMark(path);
    // Opened only to learn whether the file is readable, then closed at once; the failure code is
    // errno for files without a byte order mark and -1 for files with one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int code = ansi ? errno : -1;
        e.PutVariable(variable, QStringLiteral("##ERR## - Code : ") + QString::number(code), vars);
        return;
    }
    ::close(fd);
    // Line numbers start at 1; 0 or below give an empty value for files without a mark and the -1
    // error text for files with one.
    if (*number <= 0) {
        e.PutVariable(variable, ansi ? QString() : QStringLiteral("##ERR## - Code : -1"), vars);
        return;
    }
    QString line;
    // ReadTextLine is given the engine's stop flag to poll; any result other than Found or Eof
    // stores an empty value.
    const LineResult r = ReadTextLine(path, *number, line, [&e] { return e.stopFlag(); });
    e.PutVariable(variable,
                  r == LineResult::Found ? line : (r == LineResult::Eof ? kEof : QString()), vars);
}

bool IsAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// The encoding text appended to a file must use: the file's own, so a file stays in one
// encoding; for a new or empty file UTF-16 with its mark when asked for, else UTF-8.
TextEncoding AppendEncoding(const QString& path, const QString& text, bool unicode,
                            QByteArray& bom) {
    // The existing file's encoding wins over the caller's wish, so the unicode flag matters only
    // for a new or empty file.
    const QFileInfo info(path);
    if (info.exists() && info.size() > 0) {
        // ASCII is the same in both 8-bit encodings: a growing log is not scanned each time.
        if (IsAscii(text) && !HasByteOrderMark(path)) return TextEncoding::Utf8;
        return FileTextEncoding(path);
    }
    if (!unicode) return TextEncoding::Utf8;
    // The mark is filled in only here, for a new or empty file, so an existing UTF-16 file never
    // gets a second mark in its middle.
    bom = QByteArray("\xFF\xFE", 2);
    return TextEncoding::Utf16LE;
}

// msWriteLn>file,result variable,text: as in msReadLn the second field is resolved and then split;
// e.g. "log.txt,RES,hello" appends "hello" plus CR LF and stores "0" in RES on success.
void msWriteLn(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    const QString path = ScriptPath(e.ResolveParam(f[0], vars));
    const QStringList rest = SplitParams(e.ResolveParam(f[1], vars), 2);
    const QString text = e.ResolveParam(rest[1], vars);
    // Only the exact upper-case text "UNICODE" asks for UTF-16.
    const bool unicode =
        e.ResolveParam(QStringLiteral("%WLN_ENCODING%"), vars) == QLatin1String("UNICODE");
    QString line = text;
    if (!e.FlagIsOne("WLN_NOCRLF", vars)) line += QStringLiteral("\r\n");
    QByteArray bom;
    const TextEncoding encoding = AppendEncoding(path, line, unicode, bom);
    // An empty path fails with ENOENT without touching the disk.
    const int error = path.isEmpty() ? ENOENT : AppendBytes(path, bom + EncodeAs(encoding, line));
    const bool wide = encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
    // Failures store the system error number, except in UTF-16 files, where every failure stores
    // -1.
    e.PutVariable(rest[0], error == 0 ? QStringLiteral("0") : QString::number(wide ? -1 : error),
                  vars);
}

void msReadFile(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    const QString path = ScriptPath(e.ResolveParam(f[0], vars));
    // Missing files, folders and files that cannot be opened all leave "##NOFILE##".
    QString result = kNoFile;
    QFile file(path);
    if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        // A file without a mark comes back as it is; one with a mark gets CR LF line breaks.
        if (DetectEncoding(bytes) == TextEncoding::Ansi) {
            result = DecodeText(bytes);
        } else {
            // E.g. marked bytes holding the lines "a" and "b" come back as "a\r\nb\r\n": each line
            // SplitLines yields gets CR LF, the last one included.
            result.clear();
            for (const QString& line : SplitLines(DecodeText(bytes)))
                result += line + QStringLiteral("\r\n");
        }
    }
    e.PutVariable(f[1], result, vars);
}

// Copies a file's bytes into an open file.
bool CopyInto(tl::AtomicFile& out, const QString& path) {
    // Reads 1 MiB at a time, so a large source is never held whole in memory; any open, write or
    // read failure gives false.
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) return false;
    QByteArray block;
    while (!(block = in.read(1 << 20)).isEmpty())
        if (!out.write(block)) return false;
    // A read error also ends the loop with an empty block, so only the error state tells it apart
    // from the end of the file.
    return in.error() == QFileDevice::NoError;
}

// msAppendFile>first,second,target,result variable: the target receives the first file's bytes
// followed by the second's, and the result is its new size in bytes, or -1 on any failure.
void msAppendFile(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 4);
    const QString first = ScriptPath(e.ResolveParam(f[0], vars));
    const QString second = ScriptPath(e.ResolveParam(f[1], vars));
    const QString target = ScriptPath(e.ResolveParam(f[2], vars));
    QString result = QStringLiteral("-1");
    if (QFileInfo(first).isFile() && QFileInfo(second).isFile() && !target.isEmpty()) {
        // Written under a temporary name, so the target may be one of the two sources.
        tl::AtomicFile out(target);
        // The chain stops at the first failure, so commit runs only after both sources were copied
        // in full.
        if (out.open() && CopyInto(out, first) && CopyInto(out, second) && out.commit())
            result = QString::number(QFileInfo(target).size());
    }
    // The result variable may be named through "%...%"; a bare name is the variable itself,
    // so reusing a variable never sends the result to a variable named after its old value.
    const QString variable = f[3].contains(u'%') ? e.ResolveParam(f[3], vars) : f[3];
    // An empty variable field stores nothing.
    if (!variable.isEmpty()) e.PutVariable(variable, result, vars);
}

// Writes "stamp - text" plus CR LF; no byte order mark is ever written here, so a new file is
// UTF-8 while an existing file keeps its own encoding.
void AppendStampedLine(CommandContext& e, const QString& params, tVarArray& vars,
                       const char* format) {
    const QStringList f = SplitParams(params, 2);
    const QString path = ScriptPath(e.ResolveParam(f[0], vars));
    const QString text = e.ResolveParam(f[1], vars);
    const QString line = e.now().toString(QLatin1String(format)) + QStringLiteral(" - ") + text +
                         QStringLiteral("\r\n");
    QByteArray bom;
    const TextEncoding encoding = AppendEncoding(path, line, false, bom);
    const int error = path.isEmpty() ? ENOENT : AppendBytes(path, EncodeAs(encoding, line));
    // Unlike msWriteLn, a failure is reported as a command error carrying the system's message; an
    // empty path reports the ENOENT text.
    if (error != 0)
        e.PerformError(QStringLiteral("Cannot open file \"") + path + QStringLiteral("\". ") +
                           QString::fromLocal8Bit(strerror(error)),
                       vars);
}

void msTimeStamp(CommandContext& e, const QString& params, tVarArray& vars) {
    // Hours, minutes, seconds and milliseconds, e.g. "14:05:09:123 - text".
    AppendStampedLine(e, params, vars, "HH:mm:ss:zzz");
}

void msDateStamp(CommandContext& e, const QString& params, tVarArray& vars) {
    AppendStampedLine(e, params, vars, "yyyy-MM-dd:HH:mm:ss:zzz");
}

// ---- Path parts ----

// The last "/" or "\", or the colon of a drive ("C:name"); other colons belong to names, as
// they may on this system.
qsizetype LastDelimiter(const QString& path) {
    // E.g. "/tmp/a:b" gives 4, "C:a.txt" gives 1, "x:y" also counts as a drive and gives 1, and
    // "notes" gives -1, so the whole text is the name and the path is empty.
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const bool drive =
        path.size() >= 2 && path[1] == u':' && path[0].isLetter() && path[0].unicode() < 128;
    // The drive's position 1 wins only when no slash or backslash comes later.
    return std::max(slash, drive ? qsizetype(1) : qsizetype(-1));
}

void msExtractFileName(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    const QString path = e.ResolveParam(f[0], vars);
    // E.g. "C:\dir\a.txt" gives "a.txt"; the path command below gives "C:\dir\", keeping the
    // trailing delimiter.
    e.PutVariable(f[1], path.mid(LastDelimiter(path) + 1), vars);
}

void msExtractFilePath(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    const QString path = e.ResolveParam(f[0], vars);
    e.PutVariable(f[1], path.left(LastDelimiter(path) + 1), vars);
}

void msExtractFileExt(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    const QString path = e.ResolveParam(f[0], vars);
    const qsizetype dot = path.lastIndexOf(u'.');
    // The dot must come after the last delimiter: "a.tar.gz" gives ".gz", "dir.d/file" gives
    // nothing, and ".bashrc" gives the whole name.
    e.PutVariable(f[1], dot > LastDelimiter(path) ? path.mid(dot) : QString(), vars);
}

// ---- IfFileChanged ----

bool FileChangedSince(CommandContext& e, const QString& file, const QString& rest, tVarArray& vars,
                      QString& labels) {
    // The text after the file is the spec, optionally followed by the labels; only the first comma
    // separates the spec, and the labels are passed back joined by one comma.
    const qsizetype comma = rest.indexOf(u',');
    const QString spec = e.ResolveParam(comma < 0 ? rest : rest.left(comma), vars);
    labels.clear();
    if (comma >= 0) {
        const QString labelText = e.ResolveParam(rest.mid(comma + 1), vars);
        const qsizetype split = labelText.indexOf(u',');
        labels = split < 0 ? labelText
                           : e.ResolveParam(labelText.left(split), vars) + u',' +
                                 e.ResolveParam(labelText.mid(split + 1), vars);
    }
    const QString path = ScriptPath(file);
    // An invalid file reports the error and gives false, with the labels already filled in.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        e.PerformError(QStringLiteral("File specifed in IfFileChangedSince is not valid."), vars);
        return false;
    }
    // Days are compared as eight-digit yyyyMMdd integers, which sort in the same order as the days
    // and ignore the time of day.
    const int fileDay = LastWriteTime(path).date().toString(QStringLiteral("yyyyMMdd")).toInt();
    QChar op = spec.isEmpty() ? QChar(u'=') : spec[0];
    QString number = spec.mid(1);
    // A spec without a leading <, = or > is read whole as the number with "=", so "7" means
    // written exactly 7 days ago.
    if (op != u'<' && op != u'=' && op != u'>') {
        op = u'=';
        number = spec;
    }
    // refDay is today minus the given number of days; with "<3" the test holds for a file written
    // after the day three days ago (the last two days or today), with ">3" for one written before
    // that day.
    const int refDay = e.now()
                           .date()
                           .addDays(-qint64(MyStrToInt(number)))
                           .toString(QStringLiteral("yyyyMMdd"))
                           .toInt();
    if (op == u'<') return refDay < fileDay;
    if (op == u'>') return fileDay < refDay;
    return refDay == fileDay;
}

constexpr HandlerEntry kFileHandlers[] = {
    {"msCopyFile", msCopyFile},
    {"msMoveFile", msMoveFile},
    {"msRenameFile", msRenameFile},
    {"msDeleteFiles", msDeleteFiles},
    {"msCreateDir", msCreateDir},
    {"msChangeDir", msChangeDir},
    {"CountFiles", CountFiles},
    {"msGetFileList", msGetFileList},
    {"GetFileSize", GetFileSize},
    {"GetFileDate", GetFileDate},
    {"GetFileTime", GetFileTime},
    {"msReadLn", msReadLn},
    {"msWriteLn", msWriteLn},
    {"msReadFile", msReadFile},
    {"msAppendFile", msAppendFile},
    {"msTimeStamp", msTimeStamp},
    {"msDateStamp", msDateStamp},
    {"msExtractFileName", msExtractFileName},
    {"msExtractFilePath", msExtractFilePath},
    {"msExtractFileExt", msExtractFileExt},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kFileHandlers);
    // The hook keeps a reference to the setup's context, so it is valid only while that context
    // lives.
    CommandContext& e = setup.context;
    setup.hooks.ifFileChangedTest = [&e](const QString& file, const QString& rest, tVarArray& vars,
                                         QString& labels) {
        return FileChangedSince(e, file, rest, vars, labels);
    };
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(files, Register);
