// Screen watching: cursor, pixel and rectangle waits, pixel colours, rectangle checksums, the
// screen size and RGB.
#include <QThread>
#include <algorithm>
#include <cmath>
#include <limits>

#include "commands/commands.h"
#include "commands/params.h"
#include "commands/wait.h"
#include "components/screen/rectchecksum.h"
#include "components/windowsearch/windowsearch.h"
#include "engine/commandcontext.h"
#include "engine/numformat.h"

long double RectCheckSum(const QImage& screen, int x1, int y1, int x2, int y2,
                         const std::function<bool()>& progress, int every) {
    // Points outside the image add nothing but still count in n, so only the part inside is
    // walked, each pixel with the n it has in the column-by-column walk: a rectangle far larger
    // than the screen costs no more than the screen. Only the low 32 bits of n matter to the
    // terms. Every term is a 32-bit integer and the image has far fewer than 2^32 pixels, so
    // the sum is an exact integer in 64 bits whatever the order: rows are walked in memory
    // order, and the extended-precision division comes once at the end.
    const QImage image =
        screen.format() == QImage::Format_RGB32 || screen.format() == QImage::Format_ARGB32
            ? screen
            : screen.convertToFormat(QImage::Format_RGB32);
    const std::int64_t height = std::int64_t(y2) - y1 + 1;
    const int left = std::max(x1, 0), right = std::min(x2, image.width() - 1);
    const int top = std::max(y1, 0), bottom = std::min(y2, image.height() - 1);
    // n grows by the height from one column to the next.
    const std::uint32_t step = std::uint32_t(height);
    const int chunk = progress ? std::max(every, 1) : std::numeric_limits<int>::max();
    std::int64_t sum = 0;
    for (int y = top; y <= bottom; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint32_t n =
            std::uint32_t((std::int64_t(left) - x1) * height + (std::int64_t(y) - y1) + 1);
        for (int x = left; x <= right;) {
            const int end = int(std::min<std::int64_t>(std::int64_t(x) + chunk - 1, right));
            for (; x <= end; ++x, n += step) {
                const QRgb rgb = line[x];
                const std::uint32_t c = qRed(rgb) + 256u * qGreen(rgb) + 65536u * qBlue(rgb);
                sum += static_cast<std::int32_t>(c * n);
            }
            if (progress && !progress()) return static_cast<long double>(sum) / 1000;
        }
    }
    return static_cast<long double>(sum) / 1000;
}

namespace {

// The checksum as the commands compute it: one copy of the whole screen, then the pixels,
// with the message queue served along the way (and 1 ms per pixel with GRC_YIELD "1").
long double ScreenCheckSum(CommandContext& e, const int (&c)[4], tVarArray& vars) {
    const bool yield = e.FlagIsOne("GRC_YIELD", vars);
    tl::IScreen& screen = e.desktop().screen();
    const tl::Point size = screen.size();
    if (c[2] < c[0] || c[3] < c[1]) return 0;
    const QImage copy = screen.grab({0, 0, size.x, size.y});
    // The queue is served at most once a millisecond; looking at the clock every 256 pixels
    // (well under a millisecond of work) keeps that without a clock read per pixel.
    return RectCheckSum(
        copy, c[0], c[1], c[2], c[3],
        [&] {
            e.ProcessMessagesIfDue();
            if (yield) QThread::msleep(1);
            return !e.stopFlag();
        },
        yield ? 1 : 256);
}

// Four resolved coordinates from the first fields.
void ReadCorners(CommandContext& e, const QStringList& f, tVarArray& vars, int (&c)[4]) {
    for (int i = 0; i < 4; ++i)
        c[i] = MyStrToInt(e.ResolveParam(f[i], vars));
}

// The cursor identity: 0 without a foreground window; our own window's handle while one of
// ours is in front; otherwise the shape of the cursor.
std::uint64_t CursorIdentity(CommandContext& e) {
    tl::IWindows& windows = e.desktop().windows();
    const tl::WindowId fg = windows.foreground();
    if (fg == 0) return 0;
    if (IsOwnWindow(windows, fg)) return fg;
    return e.desktop().screen().cursorId();
}

// Any limit but 0 counts, the milliseconds truncated: a negative one or one below a millisecond
// has passed at the first look.
void msWaitCursorChange(CommandContext& e, const QString& params, tVarArray& vars) {
    WaitOptions options;
    options.resultVariable = QStringLiteral("WCC_RESULT");
    options.limitMs = TimeLimitMs(e.ResolveParam(params, vars), SecondsText::Decimal);
    const std::uint64_t first = CursorIdentity(e);
    WaitUntil(e, vars, options, [&] {
        const std::uint64_t now = CursorIdentity(e);
        return now != 0 && now != first;
    });
}

void msWaitColorChange(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 4);
    const std::int64_t colour = MyStrToInt(e.ResolveParam(f[0], vars));
    const tl::Point p{MyStrToInt(e.ResolveParam(f[1], vars)),
                      MyStrToInt(e.ResolveParam(f[2], vars))};
    WaitOptions options;
    options.resultVariable = QStringLiteral("WPC_RESULT");
    options.limitMs = TimeLimitMs(e.ResolveParam(f[3], vars), SecondsText::Strict);
    tl::IScreen& screen = e.desktop().screen();
    WaitUntil(e, vars, options, [&] {
        const std::int64_t now = screen.pixel(p);
        return now >= 0 && now == colour;
    });
}

void msGetPixelColor(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 3);
    const tl::Point p{MyStrToInt(e.ResolveParam(f[0], vars)),
                      MyStrToInt(e.ResolveParam(f[1], vars))};
    e.PutVariable(f[2], QString::number(e.desktop().screen().pixel(p)), vars);
}

void msGetRectCheckSum(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 5);
    int c[4];
    ReadCorners(e, f, vars, c);
    const long double sum = ScreenCheckSum(e, c, vars);
    e.PutVariable(f[4], QString::number(static_cast<qint64>(std::nearbyint(sum))), vars);
}

void msWaitRectChange(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 5);
    int c[4];
    ReadCorners(e, f, vars, c);
    const long double first = ScreenCheckSum(e, c, vars);
    WaitOptions options;
    options.resultVariable = QStringLiteral("WRC_RESULT");
    options.limitMs = TimeLimitMs(e.ResolveParam(f[4], vars), SecondsText::Strict);
    WaitUntil(e, vars, options, [&] { return ScreenCheckSum(e, c, vars) != first; });
}

void msGetScreenRes(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 2);
    const tl::Point size = e.desktop().screen().size();
    e.PutVariable(f[0], QString::number(size.x), vars);
    e.PutVariable(f[1], QString::number(size.y), vars);
}

void msRGB(CommandContext& e, const QString& params, tVarArray& vars) {
    const QStringList f = SplitParams(params, 4);
    std::int64_t colour = 0;
    for (int i = 0; i < 3; ++i)
        colour += std::int64_t(MyStrToInt(e.ResolveParam(f[i], vars)) & 0xFF) << (8 * i);
    e.PutVariable(f[3], QString::number(colour), vars);
}

constexpr HandlerEntry kScreenHandlers[] = {
    {"msWaitCursorChange", msWaitCursorChange},
    {"msWaitColorChange", msWaitColorChange},
    {"msGetPixelColor", msGetPixelColor},
    {"msGetRectCheckSum", msGetRectCheckSum},
    {"msWaitRectChange", msWaitRectChange},
    {"msGetScreenRes", msGetScreenRes},
    {"msRGB", msRGB},
};

void Register(FamilySetup& setup) {
    setup.handlers.add(kScreenHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(screen, Register);
