#include "components/programrunner/programrunner.h"

#include <cerrno>

std::unique_ptr<ChildProcess> ChildProcess::start(tl::IProcesses& processes,
                                                  const tl::StartRequest& request, int& error) {
    error = 0;
    if (request.program.isEmpty()) {
        error = ENOENT;
        return nullptr;
    }
    const tl::StartResult started = processes.start(request);
    if (started.pid <= 0) {
        error = started.error ? started.error : ENOENT;
        return nullptr;
    }
    return std::unique_ptr<ChildProcess>(new ChildProcess(processes, started.pid));
}

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// A run of backslashes at i: before a quote that is special there, every two give one and an
// odd one out makes the quote literal; anywhere else they are kept as written.
qsizetype TakeBackslashes(const QString& line, qsizetype i, QStringView specialQuotes,
                          QString& word) {
    qsizetype end = i;
    while (end < line.size() && line[end] == u'\\')
        ++end;
    const qsizetype count = end - i;
    const bool beforeQuote = end < line.size() && specialQuotes.contains(line[end]);
    word += QString(beforeQuote ? count / 2 : count, u'\\');
    if (beforeQuote && count % 2 == 1) word += line[end++];
    return end;
}

}  // namespace

bool SplitCommandLine(const QString& line, QStringList& words) {
    words.clear();
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size();) {
        const QChar c = line[i];
        if (IsBlank(c)) {
            if (inWord) words << word;
            word.clear();
            inWord = false;
            ++i;
            continue;
        }
        inWord = true;
        if (c == u'\\') {
            i = TakeBackslashes(line, i, u"\"'", word);
        } else if (c == u'\'') {
            const qsizetype end = line.indexOf(u'\'', i + 1);
            if (end < 0) return false;
            word += line.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c == u'"') {
            for (++i;;) {
                if (i >= line.size()) return false;
                if (line[i] == u'"') break;
                if (line[i] == u'\\')
                    i = TakeBackslashes(line, i, u"\"", word);
                else
                    word += line[i++];
            }
            ++i;
        } else {
            word += c;
            ++i;
        }
    }
    if (inWord) words << word;
    return true;
}
