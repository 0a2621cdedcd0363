// Feeds arbitrary bytes to the registry file reader, as a store file of one root and as an
// import of any roots. What a file held must survive a rewrite: the keys and values read back
// from the rewritten text equal those read from the input, and a second rewrite changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/regfile.h"

using namespace tl::reg;

namespace {

RegKey TreeOf(Root root, const RegParse& parsed) {
    RegKey tree{RootName(root), {}, {}};
    ApplyOps(tree, root, parsed.ops);
    return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Root root = Root::CurrentUser;

    const RegParse first = ParseRegText(bytes, root);
    const RegKey tree = TreeOf(root, first);
    const QByteArray written = WriteRegText(root, tree, first.kept, first.version5);
    const RegParse second = ParseRegText(written, root);
    if (!(TreeOf(root, second) == tree)) std::abort();
    const QByteArray again = WriteRegText(root, TreeOf(root, second), second.kept, second.version5);
    const RegParse third = ParseRegText(again, root);
    if (WriteRegText(root, TreeOf(root, third), third.kept, third.version5) != again) std::abort();

    const RegParse any = ParseRegText(bytes);
    for (int r = 0; r < kRootCount; ++r) {
        const RegKey t = TreeOf(Root(r), any);
        const RegParse exported = ParseRegText(ExportRegText(Root(r), {}, t));
        if (!exported.problems.isEmpty() || !(TreeOf(Root(r), exported) == t)) std::abort();
    }
    return 0;
}
