/*
 * Decides whether the machine has a usable default route. It scans the IPv4 table and then the
 * IPv6 table, both read from the procNet directory. A row counts only when it is a default route,
 * its flags say up and not reject, and its interface is up under sysClassNet. One such row in
 * either family is enough. Both directories are taken as parameters rather than fixed.
 */
#include "commands/netstate.h"

#include <QFile>
#include <QList>

namespace {

constexpr unsigned kRouteUp = 0x0001;      // RTF_UP
constexpr unsigned kRouteReject = 0x0200;  // RTF_REJECT: an "unreachable" route
constexpr unsigned kIfUp = 0x1;            // IFF_UP
constexpr unsigned kIfRunning = 0x40;      // IFF_RUNNING

QByteArray ReadSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // At most 1 MiB is read. An unreadable file gives an empty array, so the route scans find no
    // rows and answer false.
    return file.read(1 << 20);
}

bool InterfaceUp(const QString& sysClassNet, const QByteArray& name) {
    // Names that are empty, contain a slash or are "." or ".." are refused, so the path built
    // below always stays one level inside sysClassNet.
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..") return false;
    const QString dir = sysClassNet + u'/' + QString::fromLocal8Bit(name) + u'/';
    const QByteArray state = ReadSmallFile(dir + QStringLiteral("operstate")).trimmed();
    if (state == "up") return true;
    // An "unknown" operstate falls back to the flags file. It is parsed with base 0, so "0x1043"
    // reads as hex and passes, because it has both 0x1 and 0x40 set. Any other operstate means
    // down.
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

// Empty text is not zero, so a missing field never passes as an all-zero destination or mask.
bool IsZero(const QByteArray& hex) {
    return !hex.isEmpty() && hex.count('0') == hex.size();
}

// IPv4: "Iface Destination Gateway Flags RefCnt Use Metric Mask ..." after a header line.
bool DefaultRouteV4(const QString& procNet, const QString& sysClassNet) {
    const QList<QByteArray> lines = ReadSmallFile(procNet + QStringLiteral("/route")).split('\n');
    // Starting at 1 skips the header line. A trailing empty line splits to one field and is
    // skipped by the size check.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        // A default route has both the destination (field 1) and the mask (field 7) all zeros.
        // Field 3 holds the flags in hex.
        if (f.size() < 8 || !IsZero(f[1]) || !IsZero(f[7]) || !UsableRoute(f[3])) continue;
        if (InterfaceUp(sysClassNet, f[0])) return true;
    }
    return false;
}

// IPv6: "destination prefix-length source source-length next-hop metric refcnt use flags
// interface", no header.
bool DefaultRouteV6(const QString& procNet, const QString& sysClassNet) {
    const QList<QByteArray> lines =
        ReadSmallFile(procNet + QStringLiteral("/ipv6_route")).split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // Here the default route is destination zero with prefix length zero. The flags are field
        // 8 and the interface name is field 9.
        if (f.size() < 10 || !IsZero(f[0]) || !IsZero(f[1]) || !UsableRoute(f[8])) continue;
        if (InterfaceUp(sysClassNet, f[9])) return true;
    }
    return false;
}

}  // namespace

bool HasDefaultRouteUp(const QString& procNet, const QString& sysClassNet) {
    return DefaultRouteV4(procNet, sysClassNet) || DefaultRouteV6(procNet, sysClassNet);
}
