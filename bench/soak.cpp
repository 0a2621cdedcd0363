// A soak run: many varied scripts through one engine, as the application and the scheduler run
// macros in one process for weeks. Prints the resident memory and the heap in use every 1,000
// runs; nothing a run allocates may outlive it, so the figures should be flat after the first
// runs.
//   taskloom_soak [RUNS] [SEED]      (default 10,000 runs, seed 1)
//   taskloom_soak --script N [SEED]  prints the script of run N instead
#include <malloc.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <random>

#include "commands/commands.h"
#include "engine/loomscript.h"
#include "engine/nulluihost.h"
#include "platform/sim/simdesktop.h"
#include "tests/support/tempconfig.h"

namespace {

// Resident memory of this process in KiB (VmRSS), 0 when unknown.
long ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Bytes the allocator has handed out and not had back, in KiB: what the process really holds,
// apart from what the allocator keeps for later.
long HeapInUseKiB() {
    return long(mallinfo2().uordblks / 1024);
}

// Random choices of one run, from one seeded generator: the same seed gives the same scripts.
class Dice {
public:
    explicit Dice(unsigned seed) : gen_(seed) {}
    int below(int n) { return int(gen_() % unsigned(n)); }
    QString word(int minLength, int maxLength) {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyz ABCDE0123456789";
        QString w;
        const int n = minLength + below(maxLength - minLength + 1);
        for (int i = 0; i < n; ++i)
            w += QLatin1Char(letters[below(int(sizeof letters) - 1)]);
        return w;
    }

private:
    std::mt19937 gen_;
};

// One script of the run with number i: variables with fresh names and values, a long text with
// text commands, a counting loop, arrays, regular expressions (new patterns every run),
// complex expressions, a subroutine with arguments, an include, errors with IGNOREERRORS off
// and on, files written, read and deleted, and window commands on the simulated desktop.
QString Script(int i, Dice& dice, const QString& dir) {
    QString s;
    const auto line = [&s](const QString& text) { s += text + QStringLiteral("\r\n"); };
    for (int v = 0; v < 20; ++v)
        line(QStringLiteral("Let>v%1_%2=%3").arg(i).arg(v).arg(dice.word(1, 40)));
    line(QStringLiteral("Let>text=") + dice.word(100, 20000));
    line(QStringLiteral("StringReplace>text,a,bb,text2"));
    line(QStringLiteral("Length>text2,len"));
    line(QStringLiteral("MidStr>text,5,%1,part").arg(1 + dice.below(50)));
    line(QStringLiteral("UpperCase>part,upper"));
    line(QStringLiteral("Separate>text, ,pieces"));
    line(QStringLiteral("Let>k=0"));
    line(QStringLiteral("Label>top%1").arg(i));
    line(QStringLiteral("Let>k=k+1"));
    line(QStringLiteral("If>k<%1,top%2").arg(5 + dice.below(50)).arg(i));
    line(QStringLiteral("ArrayDim>arr%1,%2").arg(i).arg(10 + dice.below(200)));
    line(QStringLiteral("Let>arr%1_3=value %2").arg(i).arg(dice.word(1, 20)));
    line(QStringLiteral("Let>pattern=[a-e]{%1}%2").arg(1 + dice.below(5)).arg(i));
    line(QStringLiteral("RegEx>pattern,text,0,m,count,0"));
    line(QStringLiteral("Let>pattern=(\\w)%1(\\d*)").arg(dice.word(1, 3)));
    line(QStringLiteral("RegEx>pattern,text,0,r,count,1,$2-$1,replaced"));
    line(QStringLiteral("Let>easy=[%1 letters]").arg(1 + dice.below(9)));
    line(QStringLiteral("RegEx>easy,text,1,e,count,0"));
    line(QStringLiteral("Let>x={%1*2+Length(\"%2\")}").arg(i).arg(dice.word(0, 30)));
    line(QStringLiteral("Let>y={\"%1\"+Copy(%text%,1,%2)}").arg(dice.word(1, 10)).arg(dice.below(40)));
    line(QStringLiteral("Gosub>Sub%1,%2,%3").arg(i).arg(i).arg(dice.word(1, 10)));
    line(QStringLiteral("Include>%1/inc%2.scp").arg(dir).arg(i % 10));
    line(QStringLiteral("WriteLn>%1/file%2.txt,r,line %3").arg(dir).arg(i % 20).arg(dice.word(1, 80)));
    line(QStringLiteral("ReadLn>%1/file%2.txt,1,read").arg(dir).arg(i % 20));
    line(QStringLiteral("ReadFile>%1/file%2.txt,whole").arg(dir).arg(i % 20));
    line(QStringLiteral("DeleteFile>%1/file%2.txt").arg(dir).arg(i % 20));
    line(QStringLiteral("Let>WW_TIMEOUT=0"));
    line(QStringLiteral("IfWindowOpen>Window %1*,seen%2").arg(dice.below(40)).arg(i));
    line(QStringLiteral("Label>seen%1").arg(i));
    line(QStringLiteral("SetFocus>Window %1*").arg(dice.below(30)));
    line(QStringLiteral("GetWindowList>windows"));
    line(QStringLiteral("GetActiveWindow>title,wx,wy"));
    line(QStringLiteral("Let>IGNOREERRORS=%1").arg(dice.below(2)));
    line(QStringLiteral("ReadLn>%1/missing%2.txt,1,none").arg(dir).arg(i));
    line(QStringLiteral("Let>bad={1+}"));
    line(QStringLiteral("Goto>nowhere%1").arg(i));
    line(QStringLiteral("SRT>Sub%1").arg(i));
    line(QStringLiteral("  Let>local=%SUB%1_VAR_2% %2").arg(i).arg(dice.word(1, 100)));
    line(QStringLiteral("END>Sub%1").arg(i));
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool printOnly = argc > 1 && QByteArray(argv[1]) == "--script";
    const int first = printOnly ? 2 : 1;
    const int runs = argc > first ? std::atoi(argv[first]) : 10000;
    Dice dice(argc > first + 1 ? unsigned(std::atoi(argv[first + 1])) : 1u);

    ScopedConfigHome config;  // the registry store and settings stay in a temporary folder
    QTemporaryDir dir;
    const QString folder = dir.path();
    for (int n = 0; n < 10; ++n) {
        QFile inc(folder + QStringLiteral("/inc%1.scp").arg(n));
        if (!inc.open(QIODevice::WriteOnly)) return 2;
        inc.write(QStringLiteral("Let>included%1=%2\r\nLet>sum={%1+1}\r\n")
                      .arg(n)
                      .arg(dice.word(1, 200))
                      .toUtf8());
    }
    if (printOnly) {
        for (int i = 1; i < runs; ++i)
            Script(i, dice, folder);
        std::fputs(qPrintable(Script(runs, dice, folder)), stdout);
        return 0;
    }
    tl::sim::SimDesktop desktop;
    desktop.setInputLogging(false);
    for (int w = 0; w < 30; ++w) {
        const tl::WindowId id = desktop.addWindow(QStringLiteral("Window %1").arg(w), "Soak");
        desktop.addWindow(QStringLiteral("Child %1").arg(w), "Edit", id);
    }
    NullUiHost host;
    TfrmLoomScript engine(host, desktop, {QStringLiteral("taskloom_soak")});
    RegisterAllCommands(engine);

    const QString path = folder + QStringLiteral("/soak.scp");
    std::printf("%8s %12s %12s\n", "runs", "RSS KiB", "heap KiB");
    std::printf("%8d %12ld %12ld\n", 0, ResidentKiB(), HeapInUseKiB());
    for (int i = 1; i <= runs; ++i) {
        QFile script(path);
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 2;
        script.write(Script(i, dice, folder).toUtf8());
        script.close();
        engine.RunFile(path);
        if (i % 1000 == 0) {
            std::printf("%8d %12ld %12ld\n", i, ResidentKiB(), HeapInUseKiB());
            std::fflush(stdout);
        }
    }
    return 0;
}
