/*
 * Backs the screenless tray icon's events with one fixed table of event names and their parameter
 * names. Lookups in the table ignore case. bindEvent accepts only events in the table and stores
 * the callback under the upper-cased name, and fire upper-cases its name the same way to find it.
 */
#include "engine/simpletrayicon.h"

namespace {

struct EventInfo {
    const char* name;
    QStringList parameters;
};

const QList<EventInfo>& Events() {
    static const QList<EventInfo> events = {
        {"OnClick", {}},
        {"OnDblClick", {}},
        {"OnMouseDown", {"Button", "Shift", "X", "Y"}},
        {"OnMouseUp", {"Button", "Shift", "X", "Y"}},
        {"OnMouseMove", {"Shift", "X", "Y"}},
        {"OnBalloonClick", {}},
    };
    return events;
}

const EventInfo* Find(const QString& event) {
    for (const EventInfo& e : Events())
        if (event.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

}  // namespace

QStringList SimpleTrayIcon::eventNames() const {
    QStringList names;
    for (const EventInfo& e : Events())
        names << QLatin1String(e.name);
    return names;
}

QStringList SimpleTrayIcon::eventParameters(const QString& event) const {
    const EventInfo* e = Find(event);
    return e ? e->parameters : QStringList();
}

bool SimpleTrayIcon::bindEvent(const QString& event, EventCallback callback) {
    if (!Find(event)) return false;
    // A second binding of the same event replaces the first.
    bound_.insert(event.toUpper(), std::move(callback));
    return true;
}

bool SimpleTrayIcon::fire(const QString& event, const QList<qint64>& params) {
    // The table is not consulted here, so an unknown event name just returns false.
    const auto it = bound_.constFind(event.toUpper());
    // False both for an event never bound and for one bound to an empty callback.
    if (it == bound_.constEnd() || !*it) return false;
    const EventCallback callback = *it;  // the handler may rebind while it runs
    callback(params);
    return true;
}
