// Input events of the simulated desktop in a short form for test tables: "+41" key down of
// virtual key 0x41, "-41" its key up, an "e" after extended keys, "u4e2d+" a Unicode event,
// "L+" "R-" "M+" mouse buttons, "@x,y" pointer moves, "block on/off".
#pragma once

#include <QRegularExpression>
#include <QStringList>

inline QString ShortInputLog(const QStringList& log, qsizetype from = 0) {
    static const QRegularExpression key(
        QStringLiteral("^key (down|up) vk=(\\w+) scan=\\w+( ext)?$"));
    static const QRegularExpression uni(QStringLiteral("^unicode (down|up) U\\+(\\w+)$"));
    static const QRegularExpression button(QStringLiteral("^mouse (left|right|middle) (down|up)"));
    static const QRegularExpression move(QStringLiteral("^mouse move (-?\\d+,-?\\d+)$"));
    QStringList out;
    for (qsizetype i = from; i < log.size(); ++i) {
        const QString& line = log[i];
        QRegularExpressionMatch m;
        if ((m = key.match(line)).hasMatch()) {
            out << QString(m.captured(1) == u"down" ? u'+' : u'-') + m.captured(2) +
                       (m.captured(3).isEmpty() ? QString() : QStringLiteral("e"));
        } else if ((m = uni.match(line)).hasMatch()) {
            out << QStringLiteral("u") + m.captured(2) + (m.captured(1) == u"down" ? u'+' : u'-');
        } else if ((m = button.match(line)).hasMatch()) {
            out << m.captured(1).left(1).toUpper() + (m.captured(2) == u"down" ? u'+' : u'-');
        } else if ((m = move.match(line)).hasMatch()) {
            out << QStringLiteral("@") + m.captured(1);
        } else {
            out << line;
        }
    }
    return out.join(u' ');
}

// The three key-ups of Shift, Ctrl and Alt every run ends with.
inline const QString kRunEndRelease = QStringLiteral("-10 -11 -12");
