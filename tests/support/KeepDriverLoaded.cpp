// Linked into the test programs whose rides load and release the real engine: the release takes
// SDL and Mesa's OpenGL driver out of the process with it, and the leak checker could then name
// neither the driver's own leftovers (to ignore them) nor ours. Pinned here, before any ride,
// they stay loaded; the engine library itself still unloads as it must, and a leak of ours in it
// is still reported.
#include <dlfcn.h>

#include <string>

namespace {

const bool kPinned = [] {
    for (const char* library :
         {"libSDL2-2.0.so.0", "libGLdispatch.so.0", "libGLX.so.0", "libGL.so.1", "libOpenGL.so.0", "libGLX_mesa.so.0"})
        dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    // The software driver, loaded by Mesa's GLX by full path from the DRI folder beside it.
    Dl_info where{};
    void* mesa = dlopen("libGLX_mesa.so.0", RTLD_NOW | RTLD_NOLOAD);
    void* symbol = mesa != nullptr ? dlsym(mesa, "__glx_Main") : nullptr;
    if (symbol != nullptr && dladdr(symbol, &where) != 0 && where.dli_fname != nullptr) {
        std::string folder = where.dli_fname;
        folder = folder.substr(0, folder.rfind('/') + 1);
        dlopen((folder + "dri/swrast_dri.so").c_str(), RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
    return true;
}();

}  // namespace
