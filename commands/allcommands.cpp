/*
 * Keeps one process-wide list of command families, which each family file fills during static
 * initialization through AddCommandFamily. RegisterAllCommands sorts a copy by name and passes the
 * engine's FamilySetup to each registrar. This makes the order independent of the order in which
 * files are initialized. RegisterCommandFamily runs only the first family whose name matches.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "commands/commands.h"
#include "engine/loomscript.h"

namespace {

struct Family {
    const char* name;
    FamilyRegistrar registrar;
};

std::vector<Family>& Families() {
    // A function-local static exists before its first use, so families recorded from other files'
    // static initializers never find it unbuilt.
    static std::vector<Family> families;
    return families;
}

}  // namespace

bool AddCommandFamily(const char* name, FamilyRegistrar registrar) {
    Families().push_back({name, registrar});
    // Always true; the value serves only to initialize the static bool that the macro declares.
    return true;
}

void RegisterAllCommands(TfrmLoomScript& engine) {
    // A copy, so sorting leaves the shared list in its recorded order.
    std::vector<Family> families = Families();
    std::sort(families.begin(), families.end(),
              [](const Family& a, const Family& b) { return std::strcmp(a.name, b.name) < 0; });
    FamilySetup setup = engine.familySetup();
    for (const Family& f : families)
        f.registrar(setup);
}

bool RegisterCommandFamily(TfrmLoomScript& engine, const char* name) {
    for (const Family& f : Families()) {
        if (std::strcmp(f.name, name) == 0) {
            FamilySetup setup = engine.familySetup();
            f.registrar(setup);
            return true;
        }
    }
    return false;
}
