#pragma once
// libcurl, the HTTP library of the Linux build, opened at run time on its
// first use instead of linked: with the TLS, Kerberos, LDAP and SSH libraries
// it brings, linking it would load and relocate some thirty libraries at
// every start (and GnuTLS sets itself up as it loads) before the window
// shows, though the program needs none of them until it reads a URL or makes
// a request. Only the Linux sources include this header.
#include <curl/curl.h>

#include <optional>

namespace tavrin {

// The library's name as the dynamic loader knows it.
constexpr char kCurlLibraryName[] = "libcurl.so.4";

// The entry points the client uses.
struct CurlLibrary {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_setopt) easySetopt = nullptr;
  decltype(&curl_easy_perform) easyPerform = nullptr;
  decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
  decltype(&curl_easy_cleanup) easyCleanup = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFreeAll = nullptr;
  decltype(&curl_url) url = nullptr;
  decltype(&curl_url_set) urlSet = nullptr;
  decltype(&curl_url_get) urlGet = nullptr;
  decltype(&curl_url_cleanup) urlCleanup = nullptr;
  decltype(&curl_free) free = nullptr;
};

// Opens the library of that name and finds every entry point; nothing (and
// the library closed again) when it cannot be opened or lacks one of them.
std::optional<CurlLibrary> loadCurlLibrary(const char* name);

// The program's libcurl, opened and globally initialised on the first call
// from any thread and kept for the life of the process; nullptr when it
// cannot be opened or initialised.
const CurlLibrary* curlLibrary();

}  // namespace tavrin
