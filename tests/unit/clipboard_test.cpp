// Clipboard commands on the simulated desktop, including a clipboard another program holds.
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/testengine.h"

namespace {

TEST(Clipboard, PutAndGet) {
    // held makes the clipboard look owned by another program for the run. PutClipBoard then leaves
    // it unchanged, and GetClipBoard keeps the variable's old value. An empty PutClipBoard stores
    // empty text rather than none.
    const struct {
        const char* script;
        bool held;
        const char* output;
        std::optional<QString> clipboard;
    } cases[] = {
        {"Let>x=a,b\nPutClipBoard>%x% and more\nGetClipBoard>v\nSOWrite>%v%", false, "a,b and more",
         QStringLiteral("a,b and more")},
        {"Let>v=old\nGetClipBoard>v\nSOWrite>%v%", false, "old", std::nullopt},
        {"PutClipBoard>new", true, "", std::nullopt},
        {"Let>v=kept\nGetClipBoard>v\nSOWrite>%v%", true, "kept", std::nullopt},
        {"PutClipBoard>\nLet>v=x\nGetClipBoard>v\nSOWrite>[%v%]", false, "[]", QString()},
    };
    for (const auto& c : cases) {
        TestEngine t;
        t.desktop.setClipboardHeldOpen(c.held);
        t.run(QString::fromUtf8(c.script));
        EXPECT_EQ(t.host.output, c.output) << c.script;
        // Released before the text is read back; std::nullopt in a case means no text was ever
        // put.
        t.desktop.setClipboardHeldOpen(false);
        EXPECT_EQ(t.desktop.text(), c.clipboard) << c.script;
    }
}

TEST(Clipboard, WaitEndsWhenTheOtherProgramLetsGo) {
    TestEngine t;
    t.desktop.setClipboardHeldOpen(true);
    // Another thread frees the clipboard after 30 ms; WaitClipBoard must return then, so that
    // PutClipBoard succeeds.
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        t.desktop.setClipboardHeldOpen(false);
    });
    t.run(QStringLiteral("WaitClipBoard\nPutClipBoard>mine"));
    other.join();
    EXPECT_EQ(t.desktop.text(), QStringLiteral("mine"));
}

TEST(Clipboard, ImagesReplaceText) {
    TestEngine t;
    // Capturing a 2x2 area with the last parameter empty puts an image on the clipboard and drops
    // the earlier text.
    t.run(QStringLiteral("PutClipBoard>text\nScreenCapture>0,0,2,2,"));
    EXPECT_FALSE(t.desktop.text().has_value());
    EXPECT_EQ(t.desktop.clipboardImage().size(), QSize(2, 2));
}

}  // namespace
