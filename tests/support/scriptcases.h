// A table of small scripts, each run on a fresh interpreter, with the output and the one error
// message (or none) it must give.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "tests/support/testengine.h"

struct ScriptCase {
    const char* script;
    const char* output;
    const char* error;  // the message of the one error box, or nullptr
};

// The messages of the error boxes, without the "Error in : ... Line: n - " head.
inline QStringList ErrorMessages(const ScriptedHost& host) {
    QStringList messages;
    for (const QString& box : host.boxes)
        messages << box.mid(box.indexOf(QLatin1String(" - ")) + 3);
    return messages;
}

// prefix goes before every script (a byte-order mark, for instance).
inline void RunScriptCases(std::initializer_list<ScriptCase> cases, const QString& prefix = {}) {
    for (const ScriptCase& c : cases) {
        TestEngine t;
        t.run(prefix + QString::fromUtf8(c.script));
        EXPECT_EQ(t.host.output, QString::fromUtf8(c.output)) << c.script;
        QStringList expected;
        if (c.error) expected << QString::fromUtf8(c.error);
        EXPECT_EQ(ErrorMessages(t.host), expected) << c.script;
    }
}
