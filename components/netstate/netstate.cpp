#include "components/netstate/netstate.h"

#include <QFile>

namespace {

constexpr unsigned kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned kRouteReject = 0x0200;  // RTF_REJECT: an "unreachable" route
constexpr unsigned kIfUp = 0x1;            // IFF_UP
constexpr unsigned kIfRunning = 0x40;      // IFF_RUNNING

QByteArray ReadSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(1 << 20);
}

bool InterfaceUp(const QString& sysClassNet, const QByteArray& name) {
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..") return false;
    const QString dir = sysClassNet + u'/' + QString::fromLocal8Bit(name) + u'/';
    const QByteArray state = ReadSmallFile(dir + QStringLiteral("operstate")).trimmed();
    if (state == "up") return true;
    if (state != "unknown") return false;
    bool ok = false;
    const unsigned flags = ReadSmallFile(dir + QStringLiteral("flags")).trimmed().toUInt(&ok, 0);
    return ok && (flags & kIfUp) && (flags & kIfRunning);
}

bool UsableRoute(const QByteArray& flagsHex) {
    bool ok = false;
    const unsigned flags = flagsHex.toUInt(&ok, 16);
    return ok && (flags & kRouteUp) && !(flags & kRouteReject);
}

bool IsZero(const QByteArray& hex) {
    return !hex.isEmpty() && hex.count('0') == hex.size();
}

}  // namespace

QList<QByteArray> DefaultRouteInterfaces(const QByteArray& routeV4, const QByteArray& routeV6) {
    QList<QByteArray> out;
    // IPv4: "Iface Destination Gateway Flags RefCnt Use Metric Mask ..." after a header line.
    const QList<QByteArray> v4 = routeV4.split('\n');
    for (qsizetype i = 1; i < v4.size(); ++i) {
        const QList<QByteArray> f = v4[i].simplified().split(' ');
        if (f.size() >= 8 && IsZero(f[1]) && IsZero(f[7]) && UsableRoute(f[3])) out << f[0];
    }
    // IPv6: "destination prefix-length source source-length next-hop metric refcnt use flags
    // interface", no header.
    for (const QByteArray& line : routeV6.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 10 && IsZero(f[0]) && IsZero(f[1]) && UsableRoute(f[8])) out << f[9];
    }
    return out;
}

bool HasDefaultRouteUp(const QString& procNet, const QString& sysClassNet) {
    const QList<QByteArray> interfaces =
        DefaultRouteInterfaces(ReadSmallFile(procNet + QStringLiteral("/route")),
                               ReadSmallFile(procNet + QStringLiteral("/ipv6_route")));
    for (const QByteArray& name : interfaces)
        if (InterfaceUp(sysClassNet, name)) return true;
    return false;
}
