// File reading and listing at scale: the last line of a 100 MB text file (ReadLn's reader) and
// the listing of a folder of 100,000 files (GetFileList's matching and joining).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "components/fileops/filehelpers.h"

namespace {

// One temporary folder shared by every benchmark in this file for the whole process. The 100 MB
// file and the 100,000-file folder are built in it once, and QTemporaryDir removes it at exit.
QTemporaryDir& Scratch() {
    static QTemporaryDir dir;
    return dir;
}

// A text file of about 100 MB with lines of 60 to 100 characters; returns its line count.
qint64 MakeBigFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 0;
    QByteArray block;
    qint64 lines = 0, size = 0;
    while (size < 100ll * 1024 * 1024) {
        block.clear();
        for (int i = 0; i < 10000; ++i, ++lines)
            block += "line " + QByteArray::number(lines + 1) + ' ' +
                     QByteArray(55 + int(lines % 40), 'x') + "\r\n";
        file.write(block);
        size += block.size();
    }
    return lines;
}

void BM_ReadLnLastLineOf100MB(benchmark::State& state) {
    static const QString path = Scratch().filePath("big.txt");
    // Static, so the file is written on the first run only. The returned count lets every
    // iteration ask for the last line, the far end of the file.
    static const qint64 lines = MakeBigFile(path);
    for (auto _ : state) {
        QString line;
        benchmark::DoNotOptimize(ReadTextLine(path, lines, line));
        benchmark::DoNotOptimize(line);
    }
    // Bytes processed count the whole file once per iteration.
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
}
BENCHMARK(BM_ReadLnLastLineOf100MB)->Unit(benchmark::kMillisecond);

void BM_ReadLnLine10Of100MB(benchmark::State& state) {
    static const QString path = Scratch().filePath("big.txt");
    // Builds the file only when it is not already there, so this benchmark also works when it runs
    // first.
    if (!QFile::exists(path)) MakeBigFile(path);
    for (auto _ : state) {
        QString line;
        benchmark::DoNotOptimize(ReadTextLine(path, 10, line));
    }
}
BENCHMARK(BM_ReadLnLine10Of100MB)->Unit(benchmark::kMicrosecond);

QString MakeManyFiles() {
    const QString folder = Scratch().filePath("many");
    mkdir(QFile::encodeName(folder).constData(), 0700);
    // Creates empty files file0.txt to file99999.txt with plain POSIX calls. A failed open is
    // passed over, so the folder can hold fewer.
    for (int i = 0; i < 100000; ++i) {
        const QByteArray name =
            QFile::encodeName(folder) + "/file" + QByteArray::number(i) + ".txt";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
    }
    return folder;
}

void BM_GetFileListOf100000Files(benchmark::State& state) {
    static const QString folder = MakeManyFiles();
    for (auto _ : state) {
        const QStringList names =
            MatchingEntries(folder, QStringLiteral("*.txt"), EntryKind::Files);
        QString list;
        // Joins from the last name to the first, with ';' between entries and the folder before
        // each name. The joining is timed along with the matching.
        for (qsizetype i = names.size() - 1; i >= 0; --i) {
            if (!list.isEmpty()) list += u';';
            list += folder + u'/' + names[i];
        }
        benchmark::DoNotOptimize(list);
    }
    // Counts 100,000 items per iteration, the number of files created, not names.size().
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_GetFileListOf100000Files)->Unit(benchmark::kMillisecond);

}  // namespace
