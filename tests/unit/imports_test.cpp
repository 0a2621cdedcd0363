// Import libraries: imports/*.ini beside the program, each with a shared library of the same
// name, one entry per section.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cmath>

#include "tests/support/testengine.h"

namespace {

// The path of a shared library already in the process (the maths library).
QString SomeSharedLibrary() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&::cos)), &info);
    return QString::fromLocal8Bit(info.dli_fname);
}

TEST(Imports, SectionsBecomeEntriesAndLibrariesAreFreedOnce) {
    TestEngine t;
    QDir(t.dir.path()).mkpath("imports");
    // Section lines as INI files have them: a comment may follow, a repeated section is one.
    t.write("imports/maths.ini", "[Sine]\nx=1\n  [Cosine] ; the other one\n[sine]\ny=2\n");
    ASSERT_TRUE(QFile::copy(SomeSharedLibrary(), t.dir.filePath("imports/maths.so")));
    t.write("imports/broken.ini", "[Only]\n");  // no library beside it
    t.write("imports/ignored.txt", "[Not an ini]\n");

    tImportsArray imports;
    t.engine.LoadImports(imports);
    ASSERT_EQ(imports.size(), 3u);
    EXPECT_EQ(imports[0].section, "Only");
    EXPECT_EQ(imports[0].handle, nullptr);
    EXPECT_EQ(imports[1].section, "Sine");
    EXPECT_EQ(imports[2].section, "Cosine");
    EXPECT_NE(imports[1].handle, nullptr);
    EXPECT_EQ(imports[1].handle, imports[2].handle);
    EXPECT_EQ(t.engine.importLibraries.size(), 1u);

    // A stop frees the libraries; unloading afterwards must not free them again.
    t.engine.StopScript();
    EXPECT_TRUE(t.engine.importLibraries.empty());
    t.engine.UnloadImports(imports);
    EXPECT_EQ(imports[1].handle, nullptr);
}

}  // namespace
