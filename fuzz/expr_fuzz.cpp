// Feeds arbitrary text to the expression evaluator and reads every kind of value of the result.
// Input starting with FF FE is taken as raw UTF-16 (lone surrogates included), anything else as
// UTF-8.
#include <cstddef>
#include <cstdint>

#include "engine/numformat.h"
#include "engine/prexpr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString text;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        text = QString(reinterpret_cast<const QChar*>(data + 2), qsizetype((size - 2) / 2));
    } else {
        text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    formatSettings().decimalSeparator = size % 2 ? QChar(',') : QChar('.');

    IValuePtr value;
    if (CreateExpression(text, 1, true, value)) {
        value->ExprType();
        value->TypeName();
        // A reading that needs the text of a value without one raises (FLOAT of an IF whose
        // chosen branch is an object, for one); the engine's helpers turn that into a failure.
        const auto read = [](auto reading) {
            try {
                reading();
            } catch (const EExpression&) {
            }
        };
        read([&] { value->AsString(); });
        read([&] { value->AsFloat(); });
        read([&] { value->AsInteger(); });
        read([&] { value->AsBoolean(); });
        read([&] { value->AsObject(); });
    }
    QString result;
    bool flag = false;
    EvaluateExpressionText(text, 1, true, result);
    EvaluateExpressionBool(text, 1, true, flag);
    return 0;
}
