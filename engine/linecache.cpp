/*
 * Builds the per-line LineInfo records and the Operand records that Let and If read, and keeps the
 * cache's vector aligned with the script's lines. MakeLineInfo does the work that depends only on
 * the text, once per line. letForm and ifForm parse on their first call and keep the result in the
 * line's own pointer. replace splices default entries in where an Include swapped lines, and at()
 * later rebuilds them because they are not marked as made.
 */
#include "engine/linecache.h"

#include <algorithm>
#include <iterator>

#include "engine/jumpcache.h"
#include "engine/strutil.h"

namespace {

// Codes the dispatcher acts on besides those of the command table.
constexpr CmdCode kStatementCodes[] = {
    MakeCode("GTR"), MakeCode("VBR"), MakeCode("VBE"), MakeCode("SKI"), MakeCode("ATH"),
    MakeCode("WHI"), MakeCode("GOT"), MakeCode("UNT"), MakeCode("DIA"), MakeCode("IFW"),
    MakeCode("IFE"), MakeCode("IFD"), MakeCode("IFC"), MakeCode("IF>"), MakeCode("ELS"),
    MakeCode("GOS"), MakeCode("END"), MakeCode("SRT"), MakeCode("VBS"), MakeCode("EXP"),
    MakeCode("L2V"),
};

// Lines that do nothing (comments, labels, unknown commands) skip the parameter text.
bool HasEffect(CmdCode code) {
    // A code has an effect when it is listed above or maps to a function code of the command
    // table.
    return std::find(std::begin(kStatementCodes), std::end(kStatementCodes), code) !=
               std::end(kStatementCodes) ||
           FuncCodeOf(code).has_value();
}

}  // namespace

Operand MakeOperand(const QString& text) {
    Operand op;
    op.text = text;
    // Text starting "{", containing "%", equal to VAREXPLICIT, or holding any character up to code
    // 32 (space and control characters) is not a plain name.
    op.plainName =
        !text.startsWith(u'{') && !text.contains(u'%') && text != QLatin1String("VAREXPLICIT") &&
        std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 32; });
    op.localVarsName = text.compare(QLatin1String("LOCALVARS"), Qt::CaseInsensitive) == 0;
    return op;
}

bool IsLetNumber(const Operand& operand, const QString& resolved, long double* value) {
    // The parse is remembered only when resolving returned the operand's own string. A resolved
    // "5" is parsed once; a resolved "%n%" is parsed on every call.
    if (!resolved.isSharedWith(operand.text)) return IsLetNumber(resolved, value);
    if (operand.textIsNumber < 0)
        operand.textIsNumber = IsLetNumber(operand.text, &operand.textNumber) ? 1 : 0;
    if (operand.textIsNumber == 1 && value) *value = operand.textNumber;
    return operand.textIsNumber == 1;
}

LineInfo MakeLineInfo(const QString& line) {
    LineInfo info;
    info.text = line;
    info.made = true;
    const QStringView stripped = StripLeadingWhite(line);
    // start counts the leading white space: "  Let>x=1" gives 2.
    info.start = line.size() - stripped.size();
    info.prefix = LinePrefix(stripped);
    info.code = RefineCommandCode(info.prefix, stripped);
    info.lineComment = stripped.startsWith(u"//");
    info.opensBlockComment = OpensBlockComment(stripped);
    info.endWhile = StartsWithUpper(stripped, "ENDWHILE");
    info.effect = info.endWhile || HasEffect(info.code);
    if (const std::optional<TFuncCodes> fc = FuncCodeOf(info.code)) info.func = *fc;
    // Lines without effect keep empty params, so commas stays 0.
    if (info.effect) info.params = ParameterText(stripped).toString();
    info.commas = int(info.params.count(u','));
    return info;
}

const LetForm& LineInfo::letForm() const {
    // Built on the first call and kept in a mutable pointer, so a const LineInfo can still
    // remember it.
    if (!let) let = std::make_unique<LetForm>(ParseLet(params));
    return *let;
}

const IfForm& LineInfo::ifForm() const {
    if (!cond) cond = std::make_unique<IfForm>(ParseIf(params));
    return *cond;
}

void LineCache::replace(int index, int count, int inserted) {
    // A range outside the vector clears it all, so every entry is rebuilt on its next use.
    if (index < 0 || std::size_t(index + count) > infos_.size()) {
        infos_.clear();
        return;
    }
    const auto at = infos_.begin() + index;
    infos_.erase(at, at + count);
    // A negative inserted count inserts nothing. New entries are unmade, so at() builds them when
    // their lines run.
    std::vector<LineInfo> fresh(std::size_t(std::max(inserted, 0)));
    infos_.insert(infos_.begin() + index, std::make_move_iterator(fresh.begin()),
                  std::make_move_iterator(fresh.end()));
}
