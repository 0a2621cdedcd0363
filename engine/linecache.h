// What the loop works out once per script line and keeps while the line stays the same: the
// command code, the parameter text, and the parsed forms of Let and If. Nothing here depends on
// variables, so a line run a million times is cut up once.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <memory>
#include <vector>

#include "engine/commandtable.h"
#include "engine/variables.h"

// A parameter text that Let or If resolves, with what the text alone tells about resolving it
// and where its name was found last (good while the variable layout and store stay the same).
struct Operand {
    QString text;
    bool plainName = false;  // no white space, "%" or braces: it resolves as a name or as itself
    bool localVarsName = false;  // LOCALVARS in any case: assigning it changes the scoping
    mutable std::uint64_t layout = 0;
    mutable const tVarArray* store = nullptr;
    mutable const QString* value = nullptr;
    mutable int textIsNumber = -1;  // IsLetNumber of the text itself, once asked: 0 or 1
    mutable long double textNumber = 0;
    // As an assignment target: the variable set (position -1: none found), for a layout, a
    // store and a LOCALVARS setting.
    mutable std::uint64_t slotLayout = 0;
    mutable const tVarArray* slotStore = nullptr;
    mutable int slotLocal = -2;
    mutable int slotLevel = 0;
    mutable int slotPosition = -1;
};
Operand MakeOperand(const QString& text);
// IsLetNumber of what an operand resolved to; read once when that is the operand's own text.
bool IsLetNumber(const Operand& operand, const QString& resolved, long double* value);

// Let>name=value, cut at its "=" and at its arithmetic operator.
struct LetForm {
    enum Special { None, RandSeed, DecimalSeparator, ThousandSeparator };

    bool hasEquals = false;
    Operand name;  // text before the first "="
    bool namePercent = false;
    Operand value;  // text after the first "="
    // The value is a braced expression as written, and once trimmed.
    bool braced = false;
    bool bracedTrimmed = false;
    qsizetype opPos = -1;  // the operator Let computes with, in the whole parameter text
    QChar op;
    Operand left, right;  // the operands around it; left is empty when it stands before "="
    Special special = None;
};
LetForm ParseLet(const QString& params);

// If>left OP right,true,false or If>{expression},true,false.
struct IfForm {
    enum Op { Equal, NotEqual, Less, Greater, Missing };

    bool braced = false;
    QString expression;  // braced: the text between the braces
    Op op = Missing;
    Operand left, right;
    QString trueLabel, falseLabel;
    // The label lines, remembered for the jump cache of that id.
    static constexpr int kUnknown = -2;
    mutable std::uint64_t jumps = 0;
    mutable int trueLine = kUnknown;
    mutable int falseLine = kUnknown;
};
IfForm ParseIf(const QString& params);

struct LineInfo {
    QString text;  // the line it was worked out from (shared, never copied)
    bool made = false;
    qsizetype start = 0;             // where the text after the leading white space begins
    CmdCode prefix = 0;              // first three characters, upper case
    CmdCode code = 0;                // refined command code
    bool lineComment = false;        // begins with "//"
    bool opensBlockComment = false;  // begins a "/*" comment that goes on past this line
    bool endWhile = false;
    bool effect = false;  // the dispatcher acts on it (statement or command)
    int func = -1;        // the command's TFuncCodes value, -1 for statements and the rest
    QString params;
    int commas = 0;  // in params
    // Built on first use.
    mutable std::unique_ptr<LetForm> let;
    mutable std::unique_ptr<IfForm> cond;

    QStringView stripped() const { return QStringView(text).mid(start); }
    const LetForm& letForm() const;
    const IfForm& ifForm() const;
};
LineInfo MakeLineInfo(const QString& line);

// The infos of a run's lines, by index, made when a line is first run. An entry is made again
// whenever the line at its index is no longer the text it was made from.
class LineCache {
public:
    const LineInfo& at(const QStringList& lines, int index) {
        if (infos_.size() != std::size_t(lines.size())) infos_.resize(std::size_t(lines.size()));
        LineInfo& info = infos_[std::size_t(index)];
        const QString& line = lines[index];
        // The entry holds its line's text, so that text cannot be changed in place or freed
        // and its address taken by another: same address and size mean the same line.
        if (info.made && info.text.constData() == line.constData() &&
            info.text.size() == line.size())
            return info;
        info = MakeLineInfo(line);
        return info;
    }
    // count lines at index were replaced by inserted others (Include).
    void replace(int index, int count, int inserted);
    void clear() { infos_.clear(); }

private:
    std::vector<LineInfo> infos_;
};
