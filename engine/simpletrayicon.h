// A tray icon held as an object without a screen: the console runner's and the tests' icons.
// Its events are fired by calling fire().
#pragma once

#include <QHash>

#include "engine/uihost.h"

class SimpleTrayIcon : public TrayIcon {
public:
    explicit SimpleTrayIcon(const QString& name) : name_(name) {}

    QString name() const override { return name_; }
    void setIconFile(const QString& path) override { iconFile_ = path; }
    void setHint(const QString& hint) override { hint_ = hint; }
    void setVisible(bool visible) override { visible_ = visible; }
    bool isVisible() const override { return visible_; }
    QStringList eventNames() const override;
    QStringList eventParameters(const QString& event) const override;
    bool bindEvent(const QString& event, EventCallback callback) override;

    // Fires an event with its parameters after the sender; false when nothing is bound.
    bool fire(const QString& event, const QList<qint64>& params = {});
    QString iconFile() const { return iconFile_; }
    QString hint() const { return hint_; }

private:
    QString name_;
    QString iconFile_;
    QString hint_;
    bool visible_ = false;
    QHash<QString, EventCallback> bound_;  // by upper-case event name
};
