#include "serial/comm_api.h"

namespace comm {
namespace {
ICommApi* g_commApi = nullptr;
}

ICommApi& CommApi() { return g_commApi ? *g_commApi : PlatformCommApi(); }

ICommApi* SetCommApi(ICommApi* api) {
  ICommApi* old = g_commApi;
  g_commApi = api;
  return old;
}

}  // namespace comm
