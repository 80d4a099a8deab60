#include "serial/setup_api.h"

namespace setup {
namespace {
ISetupLibraryLoader* g_loader = nullptr;
}

void SetSetupLibraryLoader(ISetupLibraryLoader* loader) { g_loader = loader; }

ISetupLibraryLoader& SetupLibraryLoader() { return g_loader ? *g_loader : DefaultSetupLibraryLoader(); }

}  // namespace setup
