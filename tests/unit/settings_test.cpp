// The settings under HKEY_CURRENT_USER\Software\Veldane\TLoom12: reading, writing, defaults,
// the first start and the list font.
#include <gtest/gtest.h>

#include "manager/settings.h"
#include "platform/regstore.h"
#include "tests/support/qtprint.h"
#include "tests/support/tempconfig.h"

namespace {

using tl::reg::RegStore;
using tl::reg::RegValue;
using tl::reg::Root;

// Checks the settings functions against the default registry store, reading back both through the
// functions and through the store itself. Value names are matched without regard to case, integers
// are stored as DWORDs but can also be read as text, and an empty value falls back to a default
// where one is known. Server settings come from a separate key, flags follow one of two rules, and
// the first-start writer leaves values that are already present alone.
class Settings : public ::testing::Test {
protected:
    ScopedConfigHome config;
    RegStore& store() { return RegStore::Default(); }
};

TEST_F(Settings, ReadsWhatWasWrittenWhateverTheCase) {
    EXPECT_EQ(ReadSetting("DataDir"), "");
    WriteSetting("PauseKeyID", "Ctrl+F12");
    EXPECT_EQ(ReadSetting("PauseKeyId"), "Ctrl+F12");
    // The value was written as "PauseKeyID" and is found by "pausekeyid", so the store's own
    // lookup ignores case too.
    const auto stored =
        store().readValue(Root::CurrentUser, "Software\\Veldane\\TLoom12", "pausekeyid");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(*stored == RegValue::String("Ctrl+F12"));
    WriteSetting("PauseKeyId", "");
    // The empty value is still stored, but SettingOrDefault treats it as missing.
    EXPECT_EQ(SettingOrDefault("PAUSEKEYID"), "Shift+Esc") << "empty means the default";
}

TEST_F(Settings, ServerSettingsComeFromThePluginKey) {
    store().writeValue(Root::CurrentUser, "Software\\Veldane\\TLoom", "ServerPort",
                       RegValue::String("8081"));
    store().writeValue(Root::CurrentUser, "Software\\Veldane\\TLoom12", "ServerPort",
                       RegValue::String("wrong key"));
    // Only the key without the 12 suffix is consulted for ServerPort; the same name under TLoom12
    // is ignored.
    EXPECT_EQ(ReadSetting("ServerPort"), "8081");
    EXPECT_EQ(ReadSetting("ServerPass"), "");
}

TEST_F(Settings, NumbersAndOtherTypesRead) {
    WriteIntegerSetting("MacroPropsWidth", 700);
    EXPECT_TRUE(*store().readValue(Root::CurrentUser, "Software\\Veldane\\TLoom12",
                                   "MacroPropsWidth") == RegValue::DWord(700));
    EXPECT_EQ(ReadIntegerSetting("MacroPropsWidth", 640), 700);
    // The DWORD also reads back as text, so either reader works.
    EXPECT_EQ(ReadSetting("MacroPropsWidth"), "700");
    EXPECT_EQ(ReadIntegerSetting("MacroPropsHeight", 475), 475);
    WriteSetting("lFontSize", "12");
    EXPECT_EQ(ReadIntegerSetting("lFontSize", 0), 12);
    WriteSetting("lFontSize", "big");
    // Text that is not a number gives the caller's fallback, 9 here, rather than zero.
    EXPECT_EQ(ReadIntegerSetting("lFontSize", 9), 9);
    store().writeValue(Root::CurrentUser, "Software\\Veldane\\TLoom12", "Bin",
                       RegValue::Binary("\x01"));
    // Binary data is not turned into text; ReadSetting gives an empty string.
    EXPECT_EQ(ReadSetting("Bin"), "");
}

TEST_F(Settings, DefaultsOfTheManager) {
    const struct {
        const char* name;
        const char* stored;
        const char* effective;
    } cases[] = {
        {"Split", "", "155"},
        {"Split", "0", "1"},
        {"Split", "200", "200"},
        {"Col0", "", "160"},
        {"Col1", "", "47"},
        {"Col2", "", "73"},
        {"Col3", "", "58"},
        {"Col7", "", "97"},
        {"Column5", "", "5"},
        {"Height", "", "400"},
        {"Width", "", "580"},
        {"Top", "", ""},
        {"SortCol", "", "0"},
        {"ViewStyle", "", "1"},
        {"ActPauseID", "", "Pause"},
        {"PauseKeyId", "", "Shift+Esc"},
        {"MacroPropsWidth", "", "640"},
        {"MacroPropsHeight", "", "475"},
        {"RecordStop", "", ""},
        {"NoSuchSetting", "", ""},
    };
    for (const auto& c : cases) {
        // Writing the stored text first makes an empty one test the default; Split raises a stored
        // 0 to 1, and names with no default, such as Top, stay empty.
        WriteSetting(c.name, c.stored);
        EXPECT_EQ(SettingOrDefault(c.name), c.effective) << c.name << "=" << c.stored;
    }
}

TEST_F(Settings, FlagsTestOneValueOnly) {
    const struct {
        const char* name;
        bool missing, zero, one, other;
    } cases[] = {
        {"StartMin", false, false, true, false},   {"WarnSpaces", false, false, true, false},
        {"SchedSvc", false, false, true, false},   {"GridLines", false, false, true, false},
        {"AllowClose", true, false, true, true},   {"DisAllowMultInst", true, false, true, true},
        {"RunBalloon", true, false, true, true},   {"LargeButtons", true, false, true, true},
        {"RSSOnStartup", true, false, true, true},
    };
    // The first four flags are set only by "1"; the other five are set when missing and cleared
    // only by "0", so "yes" counts as set.
    for (const auto& c : cases) {
        EXPECT_EQ(SettingFlag(c.name), c.missing) << c.name;
        WriteSetting(c.name, "0");
        EXPECT_EQ(SettingFlag(c.name), c.zero) << c.name;
        WriteSetting(c.name, "1");
        EXPECT_EQ(SettingFlag(c.name), c.one) << c.name;
        WriteSetting(c.name, "yes");
        EXPECT_EQ(SettingFlag(c.name), c.other) << c.name;
    }
}

TEST_F(Settings, FirstStartWritesItsDefaultsOnce) {
    WriteFirstStartSettings("/data/one");
    const QString key = "Software\\Veldane\\TLoom12";
    // The comparison is order-sensitive: the first start writes exactly these four values, in this
    // order.
    EXPECT_EQ(store().valueNames(Root::CurrentUser, key),
              (QStringList{"StartMin", "CloseButtonMinimizes", "GridLines", "DataDir"}));
    EXPECT_EQ(ReadSetting("StartMin"), "1");
    EXPECT_EQ(ReadSetting("CloseButtonMinimizes"), "1");
    EXPECT_EQ(ReadSetting("GridLines"), "1");
    EXPECT_EQ(ReadSetting("DataDir"), "/data/one");
    WriteSetting("StartMin", "0");
    WriteSetting("GridLines", "0");
    // A second first start keeps every value already present, DataDir included, even when it is
    // given a different directory.
    WriteFirstStartSettings("/data/two");
    EXPECT_EQ(ReadSetting("StartMin"), "0");
    EXPECT_EQ(ReadSetting("GridLines"), "0");
    EXPECT_EQ(ReadSetting("DataDir"), "/data/one");
}

TEST_F(Settings, BatchWriteAndListFont) {
    WriteSettings({{"Top", "10"}, {"Left", "20"}, {"MainMax", "1"}});
    EXPECT_EQ(ReadSetting("Top"), "10");
    EXPECT_EQ(ReadSetting("Left"), "20");
    EXPECT_TRUE(SettingFlag("MainMax"));

    const ListFont plain = ReadListFont();
    EXPECT_EQ(plain.name, "");
    EXPECT_EQ(plain.style, 0);
    EXPECT_EQ(plain.color, 0);
    // Style 6 reads back as bold and italic, with neither underline nor strike-out, as the checks
    // below show.
    WriteListFont({"DejaVu Sans", 11, 6, 0xFF});
    const ListFont f = ReadListFont();
    EXPECT_EQ(f.name, "DejaVu Sans");
    EXPECT_EQ(f.size, 11);
    EXPECT_EQ(f.color, 0xFF);
    EXPECT_TRUE(f.bold());
    EXPECT_TRUE(f.italic());
    EXPECT_FALSE(f.underline());
    EXPECT_FALSE(f.strikeOut());
}

}  // namespace
