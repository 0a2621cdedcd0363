// The shared parameter splitting of command handlers.
#include <gtest/gtest.h>

#include "commands/params.h"
#include "tests/support/qtprint.h"

// SplitParams always returns count fields. The last field keeps every remaining comma, missing
// fields are empty, and spaces are kept as given.
TEST(SplitParams, LastFieldTakesTheRest) {
    const struct {
        const char* params;
        int count;
        QStringList fields;
    } cases[] = {
        {"a,b,c,d", 3, {"a", "b", "c,d"}},
        {"a", 3, {"a", "", ""}},
        {"a,,", 3, {"a", "", ""}},
        {"", 2, {"", ""}},
        {"x, y ", 2, {"x", " y "}},
        {"only", 1, {"only"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitParams(QString::fromUtf8(c.params), c.count), c.fields) << c.params;
}
