// Feeds arbitrary bytes to the group tree reader: no input may crash it, every node it keeps
// hangs below an earlier node one level up, and the tree as far as it was built must come back
// unchanged and without a message after being written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "manager/groups.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    GroupTree tree;
    tree.fromBytes(bytes);
    for (int i = 0; i < tree.count(); ++i) {
        const GroupTree::Node& n = tree.node(i);
        if (n.parent >= i) std::abort();
        const int expected = n.parent < 0 ? 0 : tree.node(n.parent).level + 1;
        if (n.level != expected) std::abort();
        if (tree.id(i).isEmpty()) std::abort();
    }

    GroupTree again;
    if (again.fromBytes(tree.toBytes())) std::abort();
    if (again.count() != tree.count()) std::abort();
    for (int i = 0; i < tree.count(); ++i) {
        if (again.id(i) != tree.id(i)) std::abort();
        if (again.node(i).parent != tree.node(i).parent) std::abort();
    }
    return 0;
}
