// ScreenCapture: a screen rectangle to the clipboard and to a BMP or JPEG file, with the
// outcome in SCREENCAP_RESULT.
#include <QBuffer>
#include <cstdio>

#include "commands/commands.h"
#include "commands/params.h"
#include "engine/commandcontext.h"
#include "engine/numformat.h"
#include "platform/atomicfile.h"

// libjpeg's header needs the standard types declared first.
#include <jpeglib.h>

#include <csetjmp>

namespace {

// Outcome codes of SCREENCAP_RESULT.
enum CaptureResult { kSaved = 0, kUnknownType = 1, kSaveFailed = 2, kNoFile = 3, kEmptyArea = 4 };

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg reports failures by calling this; it must not return.
[[noreturn]] void JpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Encodes an image as a baseline JPEG of the library's default quality; empty on failure.
QByteArray EncodeJpeg(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegFail;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

QByteArray EncodeBmp(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    return image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP") ? out : QByteArray();
}

// Replaces the file whole, so a failed save never leaves a truncated picture behind.
bool WriteWhole(const QString& path, const QByteArray& data) {
    if (data.isEmpty()) return false;
    return tl::WriteFileAtomically(path, data);
}

int Capture(CommandContext& e, const QStringList& f, tVarArray& vars) {
    int c[4];
    for (int i = 0; i < 4; ++i)
        c[i] = MyStrToInt(e.ResolveParam(f[i], vars));
    const QString file = ScriptPath(e.ResolveParam(f[4], vars));
    if (c[1] >= c[3] || c[0] >= c[2]) return kEmptyArea;
    const QImage image = e.desktop().screen().grab({c[0], c[1], c[2], c[3]});
    if (image.isNull()) return kSaveFailed;
    e.desktop().clipboard().setImage(image);
    if (file.isEmpty()) return kNoFile;
    const QString upper = file.toUpper();
    if (upper.contains(QLatin1String(".BMP")))
        return WriteWhole(file, EncodeBmp(image)) ? kSaved : kSaveFailed;
    if (upper.contains(QLatin1String(".JPG")))
        return WriteWhole(file, EncodeJpeg(image)) ? kSaved : kSaveFailed;
    return kUnknownType;
}

void msScreenCapture(CommandContext& e, const QString& params, tVarArray& vars) {
    const int result = Capture(e, SplitParams(params, 5), vars);
    e.PutVariable(QStringLiteral("SCREENCAP_RESULT"), QString::number(result), vars);
}

constexpr HandlerEntry kCaptureHandlers[] = {{"msScreenCapture", msScreenCapture}};

void Register(FamilySetup& setup) {
    setup.handlers.add(kCaptureHandlers);
}

}  // namespace

TASKLOOM_COMMAND_FAMILY(screencapture, Register);
