// A second process for the registry store's concurrency test: writes COUNT values named
// NAME-0, NAME-1, ... into HKEY_CURRENT_USER\Shared of the store in FOLDER, each its own
// change. Exit status 0 when every write reached the file.
#include <cstdio>

#include <QString>

#include "platform/regstore.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: regstore_writer FOLDER NAME COUNT\n");
        return 2;
    }
    tl::reg::RegStore store(QString::fromLocal8Bit(argv[1]));
    const QString name = QString::fromLocal8Bit(argv[2]);
    const int count = QString::fromLocal8Bit(argv[3]).toInt();
    for (int i = 0; i < count; ++i) {
        if (!store.writeValue(tl::reg::Root::CurrentUser, QStringLiteral("Shared"),
                              name + u'-' + QString::number(i), tl::reg::RegValue::DWord(i))) {
            std::fprintf(stderr, "write %d failed\n", i);
            return 1;
        }
    }
    return 0;
}
