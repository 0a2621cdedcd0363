// The server plug-in: loaded when present, its calls made with the settings' texts.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "manager/serverplugin.h"

namespace {

// The stand-in's record of calls, read through a handle of the test's own, which also keeps the
// library loaded after a ServerPlugin lets it go.
QString Calls(void* handle) {
    const auto recorded = reinterpret_cast<const char* (*)()>(::dlsym(handle, "RecordedCalls"));
    return QString::fromLatin1(recorded());
}

TEST(ServerPlugin, AbsentPluginIsSilent) {
    ServerPlugin plugin(QStringLiteral("tlServerNotThere.so"));
    EXPECT_FALSE(plugin.load());
    EXPECT_FALSE(plugin.initialize(QStringLiteral("8080"), QString(), QStringLiteral("/s")));
    plugin.terminate();
    ServerPlugin noExports(QStringLiteral("libc.so.6"));
    EXPECT_FALSE(noExports.load());
}

TEST(ServerPlugin, CallsCarryAnsiTextsAndTheSocketPath) {
    void* keep = ::dlopen(TASKLOOM_TEST_SERVER_PLUGIN, RTLD_NOW);
    ASSERT_NE(keep, nullptr);
    const qsizetype before = Calls(keep).size();
    {
        ServerPlugin plugin(QStringLiteral(TASKLOOM_TEST_SERVER_PLUGIN));
        ASSERT_TRUE(plugin.load());
        ASSERT_TRUE(
            plugin.initialize(QStringLiteral("8080"), QStringLiteral("pässwörd€"),
                              QStringLiteral("/run/user/1/taskloom/TLoom_Single_Instance")));
        ASSERT_TRUE(plugin.reinitialize(QStringLiteral("/run/user/1/taskloom/other")));
        ServerPlugin unused(QStringLiteral(TASKLOOM_TEST_SERVER_PLUGIN));
        ASSERT_TRUE(unused.load());  // never initialised: ends without TERMINATE
    }
    // Windows-1252: "ä" 0xE4, "ö" 0xF6, "€" 0x80 (read back here as Latin-1).
    EXPECT_EQ(
        Calls(keep).mid(before),
        QStringLiteral("INITIALIZE(8080|p\u00e4ssw\u00f6rd\u0080|"
                       "/run/user/1/taskloom/TLoom_Single_Instance)\n"
                       "TERMINATE\n"
                       "INITIALIZE(8080|p\u00e4ssw\u00f6rd\u0080|/run/user/1/taskloom/other)\n"
                       "TERMINATE\n"));
    ::dlclose(keep);
}

}  // namespace
