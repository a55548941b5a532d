#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

#include <string>

LibraryHandle platformLoadLibrary(const char* path) {
    if (path == nullptr || *path == '\0') return nullptr;
    // dlopen searches the library path for a bare name; a name without a slash must still mean
    // a file in the current directory, like the Windows loader we stand in for.
    std::string file = path;
    if (file.find('/') == std::string::npos) file = "./" + file;
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* platformFindSymbol(LibraryHandle library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    return dlsym(library, name);
}

bool platformFreeLibrary(LibraryHandle library) {
    if (library == nullptr) return false;
    return dlclose(library) == 0;
}

std::string platformLibraryError() {
    const char* error = dlerror();
    return error != nullptr ? error : "";
}
