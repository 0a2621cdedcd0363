// The connection test of IsConnectedToInternet: a default route through an interface that is
// up. Only the kernel's tables are read; no traffic is sent.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Interfaces of the usable default routes (up, not "unreachable") in the texts of the kernel's
// IPv4 and IPv6 routing tables (/proc/net/route, /proc/net/ipv6_route), in table order.
QList<QByteArray> DefaultRouteInterfaces(const QByteArray& routeV4, const QByteArray& routeV6);

// True when /proc/net/route or /proc/net/ipv6_route (under procNet) holds a usable default
// route whose interface is up according to sysClassNet/<interface>/operstate (or, for
// interfaces that report "unknown" there, such as tunnels, to their flags).
bool HasDefaultRouteUp(const QString& procNet = QStringLiteral("/proc/net"),
                       const QString& sysClassNet = QStringLiteral("/sys/class/net"));
