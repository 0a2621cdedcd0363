// Import libraries: the definition files in the imports folder beside the program and the
// shared libraries of the same names.
#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <algorithm>

#include "engine/loomscript.h"
#include "platform/inifile.h"

void TfrmLoomScript::LoadImports(tImportsArray& imports) {
    const QDir dir(programDir_ + QStringLiteral("/imports"));
    const QStringList inis =
        dir.entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& ini : inis) {
        const QString iniPath = dir.absoluteFilePath(ini);
        const QString library = iniPath.left(iniPath.size() - 4) + QStringLiteral(".so");
        const QByteArray path = QFile::encodeName(library);
        // An already loaded library is reused; a library that fails to load gives entries
        // without a handle.
        void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (handle) {
            dlclose(handle);  // RTLD_NOLOAD counted a reference; keep the one we hold
        } else {
            handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
            if (handle) importLibraries.push_back(handle);
        }
        for (const QString& section : IniSectionNames(iniPath))
            imports.push_back({iniPath, handle, section});
    }
}

void TfrmLoomScript::UnloadImports(tImportsArray& imports) {
    for (tImports& entry : imports) {
        if (!entry.handle) continue;
        // Only libraries still in the process-wide list are open; StopScript may have freed
        // them already.
        const auto it = std::find(importLibraries.begin(), importLibraries.end(), entry.handle);
        if (it != importLibraries.end()) {
            dlclose(*it);
            importLibraries.erase(it);
        }
        entry.handle = nullptr;
    }
}

QStringList IniSectionNames(const QString& path) {
    // Read as the INI commands read files: "[name]" may be followed by a comment, and a
    // section that appears twice is one section.
    tl::IniDocument doc;
    if (doc.load(path) != tl::IniDocument::LoadResult::Ok) return {};
    return doc.sections();
}
