/*
 * Handlers are keyed by upper-cased name, and each add bumps the generation that lookup caches
 * check.
 */
#include "engine/handlers.h"

void HandlerRegistry::add(const char* name, CommandHandler handler) {
    byUpperName_.insert(QString::fromLatin1(name).toUpper(), handler);
    ++generation_;
}

CommandHandler HandlerRegistry::find(const QString& name) const {
    return byUpperName_.value(name.toUpper(), nullptr);
}
