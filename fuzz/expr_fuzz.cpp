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
        try {
            value->AsString();
        } catch (const EExpression&) {
            // Values that have no text raise; the engine's helpers turn that into a failure.
        }
        value->AsFloat();
        value->AsInteger();
        value->AsBoolean();
        value->AsObject();
    }
    QString result;
    bool flag = false;
    EvaluateExpressionText(text, 1, true, result);
    EvaluateExpressionBool(text, 1, true, flag);
    return 0;
}
