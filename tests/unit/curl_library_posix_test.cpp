// libcurl is opened on the first use of the HTTP client, not when the
// program starts, and only when it has every entry point the client calls.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "httpclient/curl_library.h"
#include "httpclient/http_request.h"
#include "httpclient/url_parts.h"

namespace tavrin {
namespace {

// Whether the process has the library loaded; loads nothing.
bool isLoaded(const char* name) {
  void* handle = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);  // gives back only the reference just taken
  return handle != nullptr;
}

// Runs in a process of its own, started afresh for the death test, so that
// nothing an earlier test did has loaded the library. Exits 0 when it was
// absent before the call and present after it, with the call's result good.
template <typename Use>
[[noreturn]] void exitAfterFirstUse(Use use) {
  if (isLoaded(kCurlLibraryName)) std::exit(1);
  if (!use()) std::exit(2);
  std::exit(isLoaded(kCurlLibraryName) ? 0 : 3);
}

TEST(CurlLibrary, IsOpenedByTheFirstUseAndNotBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit 1: loaded before any use; 2: the call failed; 3: not loaded after it.
  EXPECT_EXIT(exitAfterFirstUse([] {
                WebUrl url;
                return parseWebUrl("http://10.0.0.7:8080/x", url) && url.port == "8080";
              }),
              ::testing::ExitedWithCode(0), "")
      << "reading a URL";
  EXPECT_EXIT(exitAfterFirstUse([] {
                // Nothing listens on port 1 of loopback: refused, which only
                // a request the library made can tell.
                HttpExchange exchange;
                httpRequest("http://127.0.0.1:1/", exchange);
                return exchange.failure == HttpFailure::refused;
              }),
              ::testing::ExitedWithCode(0), "")
      << "a request";
}

TEST(CurlLibrary, IsTakenOnlyWithEveryEntryPoint) {
  EXPECT_FALSE(loadCurlLibrary("libtavrin-no-such-library.so.1").has_value());
  // A library that is there, but not libcurl.
  EXPECT_FALSE(loadCurlLibrary("libc.so.6").has_value());
  const auto curl = loadCurlLibrary(kCurlLibraryName);
  ASSERT_TRUE(curl.has_value());
  EXPECT_TRUE(curl->globalInit && curl->easyInit && curl->easySetopt && curl->easyPerform && curl->easyGetinfo &&
              curl->easyCleanup && curl->slistAppend && curl->slistFreeAll && curl->url && curl->urlSet &&
              curl->urlGet && curl->urlCleanup && curl->free);
}

}  // namespace
}  // namespace tavrin
