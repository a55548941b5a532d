#include "engine/ResourceManager.h"

#include "engine/Log.h"

bool CEngineResourceManager::load(const char* packPath, EngineResource** out, uint32_t /*flags*/) {
    if (out != nullptr) *out = nullptr;
    ENGINE_LOG(kLogError, "Can't load %s: resources are not supported yet", packPath != nullptr ? packPath : "(null)");
    return false;
}
