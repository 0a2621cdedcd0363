/*
 * Builds scope levels and their name index. Each level's LayoutStamp bumps g_variableLayout when
 * the level is created, moved or destroyed, and append bumps it for each new variable. append puts
 * the variable at the end of the list and its position into tMySL, an open-addressing table with
 * linear probing whose slots hold entry indexes.
 */
#include "engine/variables.h"

#include <algorithm>

#include "engine/uihost.h"

LayoutStamp::LayoutStamp() {
    ++g_variableLayout;
}
LayoutStamp::~LayoutStamp() {
    ++g_variableLayout;
}
LayoutStamp::LayoutStamp(LayoutStamp&&) noexcept {
    ++g_variableLayout;
}
LayoutStamp& LayoutStamp::operator=(LayoutStamp&&) noexcept {
    ++g_variableLayout;
    return *this;
}

tVarTable::tVarTable() = default;
tVarTable::~tVarTable() = default;
tVarTable::tVarTable(tVarTable&&) noexcept = default;
tVarTable& tVarTable::operator=(tVarTable&&) noexcept = default;

TVariableTable& tVarTable::append(const QString& upperName, const QString& value, int arrayFlag) {
    ++g_variableLayout;
    // Taken before push_back, so it is the new variable's index in the list.
    const int position = int(variables.size());
    variables.push_back({upperName, value, 0, NextAssignmentTick(), arrayFlag});
    index.insert(upperName, position);
    return variables.back();
}

QString UpperName(QStringView name) {
    QString out(name.size(), Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(out.data());
    const char16_t* src = name.utf16();
    for (qsizetype i = 0; i < name.size(); ++i)
        dst[i] = NameLess::upper(src[i]);
    return out;
}

void tMySL::insert(const QString& upperName, int position) {
    if (find(upperName) >= 0) return;
    entries_.push_back({hash(upperName), position, upperName});
    // Counts the entry just added: the 9th entry in 16 slots gives 18 > 16, so rebuild doubles to
    // 32 and places every entry, this one included; an empty table goes to 16.
    if (entries_.size() * 2 > slots_.size()) {
        rebuild(slots_.empty() ? 16 : slots_.size() * 2);
        return;
    }
    const int e = int(entries_.size()) - 1;
    std::size_t s = entries_.back().hash & mask();
    while (slots_[s] >= 0)
        s = (s + 1) & mask();
    slots_[s] = e;
}

void tMySL::rebuild(std::size_t slotCount) {
    slots_.assign(slotCount, -1);
    for (std::size_t e = 0; e < entries_.size(); ++e) {
        std::size_t s = entries_[e].hash & mask();
        while (slots_[s] >= 0)
            s = (s + 1) & mask();
        slots_[s] = int(e);
    }
}
