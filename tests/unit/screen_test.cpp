// Screen commands on the simulated desktop: colours, checksums, the waits on cursor, pixel
// and rectangle, and ScreenCapture with every outcome code.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QThread>
#include <cmath>

#include "components/screen/rectchecksum.h"
#include "tests/support/testengine.h"

namespace {

// White in the R + 256·G + 65536·B packing that RGB and GetPixelColor use: 255 + 256·255 +
// 65536·255.
constexpr std::int64_t kWhite = 16777215;

// A fresh engine per case, with one window in the foreground so that commands needing a target
// window have one.
struct Screen {
    Screen() {
        app = t.desktop.addWindow(QStringLiteral("App"), QStringLiteral("App"));
        t.desktop.setForeground(app);
    }
    // Returns everything the script wrote with SOWrite, so a case compares a single string.
    QString run(const QString& script) {
        t.run(script);
        return t.host.output;
    }
    TestEngine t;
    tl::WindowId app = 0;
};

// Each component keeps its low 8 bits and text reads as 0: 256 gives 0, and -1,x,1 gives 255 + 0 +
// 65536 = 65791. Points off the 1024x768 screen read -1.
TEST(Colours, RgbAndPixels) {
    const struct {
        const char* script;
        const char* output;
    } cases[] = {
        {"RGB>255,0,0,c\nSOWrite>%c%", "255"},
        {"RGB>0,0,255,c\nSOWrite>%c%", "16711680"},
        {"RGB>256,0,0,c\nSOWrite>%c%", "0"},
        {"RGB>1,2,3,c\nSOWrite>%c%", "197121"},
        {"RGB>-1,x,1,c\nSOWrite>%c%", "65791"},
        {"GetPixelColor>5,6,c\nSOWrite>%c%", "197121"},
        {"GetPixelColor>0,0,c\nSOWrite>%c%", "0"},
        {"GetPixelColor>-1,0,c\nSOWrite>%c%", "-1"},
        {"GetPixelColor>1024,0,c\nSOWrite>%c%", "-1"},
        {"GetScreenRes>w,h\nSOWrite>%w%x%h%", "1024x768"},
    };
    for (const auto& c : cases) {
        Screen f;
        // The same pixel is set in every case, so the GetPixelColor cases can read it back as
        // 197121 (RGB 1,2,3).
        f.t.desktop.setPixel({5, 6}, 197121);
        EXPECT_EQ(f.run(c.script), c.output) << c.script;
    }
}

// The n-th point walked adds its colour times n, and the sum is divided by 1000: one white pixel
// gives 16777.215, two give (1 + 2) · 16777215 / 1000 = 50331.645.
TEST(RectCheckSum, SumsInColumnOrderWithWrapAround) {
    QImage column(1, 200, QImage::Format_RGB32);
    column.fill(Qt::white);
    EXPECT_EQ(RectCheckSum(column, 0, 0, 0, 0), 16777.215L);
    EXPECT_EQ(RectCheckSum(column, 0, 0, 0, 1), 50331.645L);
    // The 129th term is the low 32 bits of 16777215 x 129, read as a signed number.
    const long double first128 = RectCheckSum(column, 0, 0, 0, 127) * 1000;
    // 16777215 · 129 = 2164260735, which as a signed 32-bit number is 2164260735 − 4294967296 =
    // -2130706561.
    EXPECT_NEAR(double(RectCheckSum(column, 0, 0, 0, 128) * 1000 - first128), -2130706561.0, 1e-3);
    // x2 below x1 is an empty rectangle and sums to 0.
    EXPECT_EQ(RectCheckSum(column, 0, 0, -1, 5), 0);
    // Points outside add nothing but count: the pixel (0,0) is the 3rd of a walk from y = -2.
    EXPECT_EQ(RectCheckSum(column, 0, -2, 0, 0), 50331645 / 1000.0L);
    // A rectangle far beyond the screen is as quick as the screen itself.
    EXPECT_TRUE(std::isfinite(
        double(RectCheckSum(column, -2000000000, -2000000000, 2000000000, 2000000000))));

    // x outer, y inner: the same colours in another order give another sum.
    QImage pair(2, 2, QImage::Format_RGB32);
    // Only one pixel is non-black: blue 1, worth 65536. In pair it is at (1,0), the third point of
    // the x-outer walk; in transposed it is at (0,1), the second.
    pair.fill(Qt::black);
    pair.setPixel(1, 0, qRgb(0, 0, 1));
    QImage transposed = pair;
    transposed.setPixel(1, 0, qRgb(0, 0, 0));
    transposed.setPixel(0, 1, qRgb(0, 0, 1));
    EXPECT_EQ(RectCheckSum(pair, 0, 0, 1, 1), 65536 * 3 / 1000.0L);
    EXPECT_EQ(RectCheckSum(transposed, 0, 0, 1, 1), 65536 * 2 / 1000.0L);
}

// The walk in memory order must give the column-by-column sum exactly, for rectangles inside,
// across and beyond the image, and when n wraps past 32 bits.
TEST(RectCheckSum, AgreesWithTheColumnWalk) {
    // A fixed linear congruential sequence fills the image, so every run checks the same opaque
    // colours; seed >> 8 keeps 24 bits.
    QImage image(37, 23, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            image.setPixel(x, y, 0xFF000000u | (seed >> 8));
        }
    // Reference walk: x outer, y inner, off-image points count as black. The index wraps as an
    // unsigned 32-bit number and each term is cast to signed, matching the wrap-around checked
    // above.
    const auto columnWalk = [&](int x1, int y1, int x2, int y2) {
        long double sum = 0;
        std::uint32_t n = 0;
        for (std::int64_t x = x1; x <= x2; ++x)
            for (std::int64_t y = y1; y <= y2; ++y) {
                ++n;
                const bool inside = x >= 0 && y >= 0 && x < image.width() && y < image.height();
                const QRgb rgb = inside ? image.pixel(int(x), int(y)) : 0;
                const std::uint32_t c = qRed(rgb) + 256u * qGreen(rgb) + 65536u * qBlue(rgb);
                sum += static_cast<std::int32_t>(c * n);
            }
        return sum / 1000;
    };
    // The whole image, a rectangle inside it, one reaching past every edge, and a strip at the
    // bottom-right corner.
    const int rects[][4] = {{0, 0, 36, 22}, {5, 3, 20, 17}, {-4, -6, 40, 30}, {30, 20, 31, 22}};
    for (const auto& r : rects)
        EXPECT_EQ(RectCheckSum(image, r[0], r[1], r[2], r[3]), columnWalk(r[0], r[1], r[2], r[3]))
            << r[0] << "," << r[1] << "," << r[2] << "," << r[3];
    // Progress reports come as asked and can stop the walk.
    int calls = 0;
    // The callback is asked for every 10 points. It returns false on its third call, and the count
    // stays at 3 out of the 851 points, so a false return ends the walk.
    RectCheckSum(
        image, 0, 0, 36, 22, [&] { return ++calls < 3; }, 10);
    EXPECT_EQ(calls, 3);
}

// The command rounds the sum half to even: 500 / 1000 = 0.5 gives 0, 1500 / 1000 = 1.5 gives 2,
// 50331.645 gives 50332. y1 above y2 gives 0, and GRC_YIELD=1 leaves the result unchanged.
TEST(RectCheckSum, CommandRoundsToEven) {
    const struct {
        std::int64_t colour;
        const char* script;
        const char* output;
    } cases[] = {
        {kWhite, "GetRectCheckSum>10,10,10,10,s\nSOWrite>%s%", "16777"},
        {kWhite, "GetRectCheckSum>10,10,10,11,s\nSOWrite>%s%", "50332"},
        {500, "GetRectCheckSum>10,10,10,10,s\nSOWrite>%s%", "0"},   // 0.5 to even
        {1500, "GetRectCheckSum>10,10,10,10,s\nSOWrite>%s%", "2"},  // 1.5 to even
        {kWhite, "GetRectCheckSum>10,11,10,10,s\nSOWrite>%s%", "0"},
        {kWhite, "Let>GRC_YIELD=1\nGetRectCheckSum>10,10,10,11,s\nSOWrite>%s%", "50332"},
    };
    for (const auto& c : cases) {
        Screen f;
        f.t.desktop.setPixel({10, 10}, c.colour);
        f.t.desktop.setPixel({10, 11}, c.colour);
        EXPECT_EQ(f.run(c.script), c.output) << c.script;
    }
}

// Waits that end when the test changes the screen after a few passes, or time out.
TEST(ScreenWaits, EndOnChangeOrTimeOut) {
    const struct {
        const char* script;
        bool change;
        const char* output;
    } cases[] = {
        {"WaitPixelColor>255,3,3,0\nSOWrite>%WPC_RESULT%", true, "TRUE"},
        {"WaitPixelColor>255,3,3,1\nSOWrite>%WPC_RESULT%", false, "FALSE"},
        {"WaitRectChanged>0,0,5,5,0\nSOWrite>%WRC_RESULT%", true, "TRUE"},
        {"WaitRectChanged>0,0,5,5,1\nSOWrite>%WRC_RESULT%", false, "FALSE"},
        // 0 or an invalid limit is no limit; a negative one has passed at the first look.
        {"WaitPixelColor>255,3,3,x\nSOWrite>%WPC_RESULT%", true, "TRUE"},
        {"WaitPixelColor>255,3,3,-1\nSOWrite>%WPC_RESULT%", false, "FALSE"},
        {"WaitRectChanged>0,0,5,5,-1\nSOWrite>%WRC_RESULT%", false, "FALSE"},
        {"WaitCursorChanged>0\nSOWrite>%WCC_RESULT%", true, "TRUE"},
        {"WaitCursorChanged>0.05\nSOWrite>%WCC_RESULT%", false, "FALSE"},
        {"WaitCursorChanged>-1\nSOWrite>%WCC_RESULT%", false, "FALSE"},
        {"WaitCursorChanged>0.0004\nSOWrite>%WCC_RESULT%", false, "FALSE"},
    };
    for (const auto& c : cases) {
        Screen f;
        int passes = 0;
        // The engine calls this hook on each event pass; on the fifth pass it changes both the
        // watched pixel and the cursor, so any of the three waits can see a change.
        f.t.host.onProcessEvents = [&] {
            if (c.change && ++passes == 5) {
                f.t.desktop.setPixel({3, 3}, 255);
                f.t.desktop.setCursorId(77);
            }
        };
        EXPECT_EQ(f.run(c.script), c.output) << c.script;
    }
}

// The cursor is changed before the wait starts while no window is in the foreground; the wait
// still ends at its 0.05 limit with FALSE.
TEST(ScreenWaits, CursorWaitIgnoresNoForeground) {
    Screen f;
    f.t.desktop.removeWindow(f.app);
    f.t.desktop.setCursorId(5);
    EXPECT_EQ(f.run(QStringLiteral("WaitCursorChanged>0.05\nSOWrite>%WCC_RESULT%")), "FALSE");
}

// Codes: bmp and jpg save (0), png gives 1, no file name gives 3, a zero-width or zero-height
// rectangle gives 4, and a missing folder gives 2. Only code 4 leaves the clipboard's earlier text
// in place instead of an image.
TEST(ScreenCapture, OutcomeCodes) {
    const struct {
        const char* file;
        const char* corners;
        const char* code;
        bool onClipboard;
    } cases[] = {
        {"shot.bmp", "0,0,4,3", "0", true},  {"SHOT.Bmp.txt", "0,0,4,3", "0", true},
        {"shot.jpg", "0,0,4,3", "0", true},  {"shot.png", "0,0,4,3", "1", true},
        {"", "0,0,4,3", "3", true},          {"shot.bmp", "2,0,2,3", "4", false},
        {"shot.bmp", "0,3,4,3", "4", false}, {"missing/shot.bmp", "0,0,4,3", "2", true},
    };
    for (const auto& c : cases) {
        Screen f;
        f.t.desktop.setText(QStringLiteral("before"));
        const QString path = f.t.dir.filePath(QString::fromUtf8(c.file));
        f.t.run(QStringLiteral("ScreenCapture>%1,%2\nSOWrite>%SCREENCAP_RESULT%")
                    .arg(QString::fromUtf8(c.corners), *c.file ? path : QString()));
        EXPECT_EQ(f.t.host.output, c.code) << c.file << " " << c.corners;
        EXPECT_EQ(f.t.desktop.clipboardImage().isNull(), !c.onClipboard) << c.file;
        EXPECT_EQ(f.t.desktop.text().has_value(), !c.onClipboard) << c.file;
    }
}

// Pixel value 255 is pure red in the RGB packing. The file must begin with the BMP or JPEG
// signature, and JPEG is lossy, so the colour is checked with margins while the clipboard copy
// must match exactly.
TEST(ScreenCapture, FilesHoldThePicture) {
    for (const char* name : {"shot.bmp", "shot.jpg"}) {
        Screen f;
        for (int x = 0; x < 4; ++x)
            for (int y = 0; y < 3; ++y)
                f.t.desktop.setPixel({x, y}, 255);
        const QString path = f.t.dir.filePath(QString::fromUtf8(name));
        f.t.run(QStringLiteral("ScreenCapture>0,0,4,3,%1").arg(path));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray data = file.readAll();
        EXPECT_TRUE(data.startsWith(QString(name).endsWith(".bmp") ? "BM" : "\xFF\xD8\xFF"))
            << name;
        const QImage image = QImage::fromData(data);
        if (image.isNull()) continue;  // no reader for the format in this Qt build
        EXPECT_EQ(image.size(), QSize(4, 3)) << name;
        const QRgb red = image.pixel(1, 1);
        EXPECT_GT(qRed(red), 200) << name;
        EXPECT_LT(qGreen(red) + qBlue(red), 80) << name;
        EXPECT_EQ(f.t.desktop.clipboardImage().pixel(1, 1), qRgb(255, 0, 0)) << name;
    }
}

}  // namespace
