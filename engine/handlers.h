// Command handlers by name. Each command family fills the registry from one table of
// {handler name, function}; the dispatcher finds handlers by the names of the command table.
#pragma once

#include <QHash>
#include <QString>
#include <deque>

class CommandContext;
struct tVarTable;
using tVarArray = std::deque<tVarTable>;

// A handler receives the command context, the raw parameter text and the run's variable store.
using CommandHandler = void (*)(CommandContext& e, const QString& params, tVarArray& vars);

struct HandlerEntry {
    const char* name;
    CommandHandler handler;
};

class HandlerRegistry {
public:
    // Adds every entry of a family's table; a later entry of the same name replaces an earlier.
    template <std::size_t N>
    void add(const HandlerEntry (&table)[N]) {
        for (const HandlerEntry& e : table)
            add(e.name, e.handler);
    }
    void add(const char* name, CommandHandler handler);
    // The handler of that name, compared case-insensitively; nullptr when none is registered.
    CommandHandler find(const QString& name) const;
    // Grows with every change, so callers can cache lookups.
    int generation() const { return generation_; }

private:
    int generation_ = 1;
    QHash<QString, CommandHandler> byUpperName_;
};
