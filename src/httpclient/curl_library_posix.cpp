#include "httpclient/curl_library.h"

#include <dlfcn.h>

namespace tavrin {
namespace {

template <typename Function>
bool find(void* library, const char* symbol, Function& entry) {
  entry = reinterpret_cast<Function>(dlsym(library, symbol));
  return entry != nullptr;
}

}  // namespace

std::optional<CurlLibrary> loadCurlLibrary(const char* name) {
  // Bound at once, so that a library that lacks a symbol fails here and not
  // in the middle of a request.
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!library) return std::nullopt;
  CurlLibrary curl;
  const bool complete =
      find(library, "curl_global_init", curl.globalInit) && find(library, "curl_easy_init", curl.easyInit) &&
      find(library, "curl_easy_setopt", curl.easySetopt) && find(library, "curl_easy_perform", curl.easyPerform) &&
      find(library, "curl_easy_getinfo", curl.easyGetinfo) && find(library, "curl_easy_cleanup", curl.easyCleanup) &&
      find(library, "curl_slist_append", curl.slistAppend) &&
      find(library, "curl_slist_free_all", curl.slistFreeAll) && find(library, "curl_url", curl.url) &&
      find(library, "curl_url_set", curl.urlSet) && find(library, "curl_url_get", curl.urlGet) &&
      find(library, "curl_url_cleanup", curl.urlCleanup) && find(library, "curl_free", curl.free);
  if (!complete) {
    dlclose(library);
    return std::nullopt;
  }
  // Never closed: libcurl cannot be unloaded safely once initialised.
  return curl;
}

const CurlLibrary* curlLibrary() {
  // The first caller opens it while any other waits: the global
  // initialisation is not thread-safe and runs exactly once.
  static const std::optional<CurlLibrary> curl = [] {
    std::optional<CurlLibrary> loaded = loadCurlLibrary(kCurlLibraryName);
    if (loaded && loaded->globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) loaded.reset();
    return loaded;
  }();
  return curl ? &*curl : nullptr;
}

}  // namespace tavrin
