#include "engine/variables.h"

#include <algorithm>

#include "engine/uihost.h"

tVarTable::tVarTable() = default;
tVarTable::~tVarTable() = default;
tVarTable::tVarTable(tVarTable&&) noexcept = default;
tVarTable& tVarTable::operator=(tVarTable&&) noexcept = default;

TVariableTable& tVarTable::append(const QString& upperName, const QString& value, int arrayFlag) {
    const int position = int(variables.size());
    variables.push_back({upperName, value, 0, NextAssignmentTick(), arrayFlag});
    index.insert(upperName, position);
    return variables.back();
}

namespace {
std::uint64_t g_tick = 0;
}

std::uint64_t NextAssignmentTick() {
    return ++g_tick;
}

std::uint64_t CurrentAssignmentTick() {
    return g_tick;
}

QString UpperName(QStringView name) {
    QString out(name.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < name.size(); ++i)
        out[i] = name[i].toUpper();
    return out;
}

bool NameLess::operator()(QStringView a, QStringView b) const {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].toUpper().unicode(), y = b[i].toUpper().unicode();
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}
