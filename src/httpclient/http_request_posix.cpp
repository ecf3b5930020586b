/*
 * Runs one exchange through the libcurl that is opened at run time. httpRequest first sets failure
 * to other and status to 0, so every early return reports those. It then configures the handle
 * from the exchange and collects the body and the final header block into a Received on the stack
 * through callbacks. Afterwards it classifies the result, reads the status and the sent sizes, and
 * passes the headers to keepAnswerHeaders.
 */
#include "httpclient/http_request.h"

#include <cerrno>
#include <memory>

#include "httpclient/curl_library.h"
#include "httpclient/exchange_steps.h"
#include "httpclient/request_headers.h"
#include "text/gbk_text.h"

namespace tavrin {
namespace {

constexpr long kMaxRedirects = 10;

const char* const kVerbs[] = {"GET", "POST", "HEAD"};

// A handle or list exists only once the library is open.
struct CurlCleanup {
  // curlLibrary() is non-null here because a handle or list can only exist after the library
  // loaded.
  void operator()(CURL* handle) const { curlLibrary()->easyCleanup(handle); }
  void operator()(curl_slist* list) const { curlLibrary()->slistFreeAll(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;
using CurlList = std::unique_ptr<curl_slist, CurlCleanup>;

// The sink that onBody and onHeader share through their user pointer. It lives only for one
// perform call.
struct Received {
  size_t maxBody = kMaxResponseBody;
  std::string body;
  std::string headers;  // the final answer's status line and header lines
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  size_t length = size * count;
  // The body never grows past maxBody, so room cannot underflow. For example, with maxBody 10, a
  // body of 8 and a chunk of 5, the room is 2: two bytes are kept and 0 is returned. libcurl then
  // fails with a write error, which failureOf reports as tooLarge.
  size_t room = received->maxBody - received->body.size();
  received->body.append(data, length < room ? length : room);
  return length <= room ? length : 0;  // 0 ends the exchange at the cap
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* received = static_cast<Received*>(user);
  size_t length = size * count;
  // A new status line starts the next answer (after a redirect or a 100).
  if (length >= 5 && std::string(data, 5) == "HTTP/") received->headers.clear();
  // Lines are dropped once the block reaches kRawHeaderBuffer. The line that crosses the limit is
  // still appended whole, so the block can pass it, and keepAnswerHeaders then discards it. The
  // full length is always returned, so the transfer continues.
  if (received->headers.size() < kRawHeaderBuffer) received->headers.append(data, length);
  return length;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* cancel = static_cast<const std::atomic<bool>*>(user);
  // A nonzero return makes libcurl abort the transfer, which failureOf reports as other.
  return cancel->load() ? 1 : 0;
}

HttpFailure failureOf(const CurlLibrary& curl, CURL* handle, CURLcode result, const Received& received) {
  if (result == CURLE_OK) return HttpFailure::none;
  // A write error with the body at its cap can only come from onBody refusing data.
  if (result == CURLE_WRITE_ERROR && received.body.size() >= received.maxBody) return HttpFailure::tooLarge;
  if (result == CURLE_OPERATION_TIMEDOUT) {
    curl_off_t connected = 0;
    curl.easyGetinfo(handle, CURLINFO_CONNECT_TIME_T, &connected);
    // A connect time of zero means no connection was made, so the timeout counts as unreachable.
    return connected > 0 ? HttpFailure::timedOut : HttpFailure::unreachable;
  }
  if (result == CURLE_COULDNT_CONNECT) {
    long error = 0;
    curl.easyGetinfo(handle, CURLINFO_OS_ERRNO, &error);
    return error == ECONNREFUSED ? HttpFailure::refused : HttpFailure::unreachable;
  }
  return HttpFailure::other;
}

CurlList headerList(const CurlLibrary& curl, const std::string& block) {
  curl_slist* list = nullptr;
  size_t start = 0;
  // Lines split at CRLF, and empty lines are skipped. Because the test uses <=, text after the
  // last CRLF is also taken, and an empty block yields only "Expect:".
  while (start <= block.size()) {
    size_t end = block.find("\r\n", start);
    if (end == std::string::npos) end = block.size();
    std::string line = block.substr(start, end - start);
    if (!line.empty()) list = curl.slistAppend(list, line.c_str());
    start = end + 2;
  }
  // No "Expect: 100-continue": renderers often never answer it.
  list = curl.slistAppend(list, "Expect:");
  return CurlList(list);
}

// The proxy for the HTTP library: "http=" selects plain http requests, which
// are the only ones such a text is made for.
std::string curlProxy(const std::string& text) {
  std::string hostPort = text.compare(0, 5, "http=") == 0 ? text.substr(5) : text;
  return "http://" + hostPort;
}

}  // namespace

std::string httpRequest(const std::string& url, HttpExchange& exchange) {
  const int method = requestMethod(exchange);
  // The scheme is compared without regard to case, using the first 8 characters.
  bool secure = toUpperAscii(url.substr(0, 8)) == "HTTPS://";
  std::string agent = requestAgent(exchange.headers);
  exchange.failure = HttpFailure::other;
  exchange.status = 0;
  const CurlLibrary* library = curlLibrary();
  if (!library) return {};
  const CurlLibrary& curl = *library;
  CurlHandle owned(curl.easyInit());
  if (!owned) return {};

  const std::string target = requestTarget(url);
  CURL* handle = owned.get();
  curl.easySetopt(handle, CURLOPT_URL, target.c_str());
  curl.easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easySetopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl.easySetopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl.easySetopt(handle, CURLOPT_USERAGENT, agent.c_str());
  // Stops libcurl from using signals for its timeouts, which the program's other threads require.
  curl.easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl.easySetopt(handle, CURLOPT_CONNECTTIMEOUT, exchange.limits.connect);
  // Together with the stall time, a transfer averaging under 1 byte per second for that many
  // seconds is given up.
  curl.easySetopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl.easySetopt(handle, CURLOPT_LOW_SPEED_TIME, exchange.limits.stall);
  curl.easySetopt(handle, CURLOPT_TIMEOUT, exchange.limits.total);
  curl.easySetopt(handle, CURLOPT_FOLLOWLOCATION, exchange.noRedirect ? 0L : 1L);
  curl.easySetopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  std::string proxy;
  if (!exchange.proxy.empty()) {
    proxy = curlProxy(proxyText(exchange.proxy, secure));
    curl.easySetopt(handle, CURLOPT_PROXY, proxy.c_str());
  } else {
    // An empty proxy also makes libcurl ignore any proxy environment variables.
    curl.easySetopt(handle, CURLOPT_PROXY, "");
  }
  // Without cookies of the caller's own, cookies live for this exchange only
  // (across its redirects); with them, the library keeps none.
  if (!exchange.cookies) curl.easySetopt(handle, CURLOPT_COOKIEFILE, "");

  std::string sentCookies = exchange.cookies.value_or("");
  // The completed block is written back, so the caller sees the headers that were actually sent.
  exchange.headers = completeRequestHeaders(exchange.headers, url, sentCookies);
  CurlList headers = headerList(curl, exchange.headers);
  curl.easySetopt(handle, CURLOPT_HTTPHEADER, headers.get());

  if (method == kHttpGet) {
    curl.easySetopt(handle, CURLOPT_HTTPGET, 1L);
  } else {
    // The caller sees bodyBytes filled from body. POSTFIELDS is not copied by libcurl, so
    // bodyBytes must stay unchanged until easyPerform returns.
    if (exchange.bodyBytes.empty()) exchange.bodyBytes = exchange.body;
    curl.easySetopt(handle, CURLOPT_POSTFIELDS, exchange.bodyBytes.data());
    curl.easySetopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.bodyBytes.size()));
    // method is 1 or 2 here; a verb from the caller is sent exactly as given.
    curl.easySetopt(handle, CURLOPT_CUSTOMREQUEST, exchange.verb.empty() ? kVerbs[method] : exchange.verb.c_str());
    if (method == kHttpHead) curl.easySetopt(handle, CURLOPT_NOBODY, 1L);
  }

  if (exchange.cancel) {
    curl.easySetopt(handle, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl.easySetopt(handle, CURLOPT_XFERINFODATA, exchange.cancel);
    // The progress callback runs only when NOPROGRESS is off, so it is switched off only when a
    // cancel flag exists.
    curl.easySetopt(handle, CURLOPT_NOPROGRESS, 0L);
  }

  Received received;
  received.maxBody = exchange.maxBody;
  curl.easySetopt(handle, CURLOPT_WRITEFUNCTION, onBody);
  curl.easySetopt(handle, CURLOPT_WRITEDATA, &received);
  curl.easySetopt(handle, CURLOPT_HEADERFUNCTION, onHeader);
  curl.easySetopt(handle, CURLOPT_HEADERDATA, &received);
  exchange.failure = failureOf(curl, handle, curl.easyPerform(handle), received);
  // This gives the status of the last answer; it stays 0 when none arrived.
  curl.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &exchange.status);
  long requestBytes = 0;
  curl_off_t bodyBytesSent = 0;
  curl.easyGetinfo(handle, CURLINFO_REQUEST_SIZE, &requestBytes);
  curl.easyGetinfo(handle, CURLINFO_SIZE_UPLOAD_T, &bodyBytesSent);
  const size_t bodySize = method == kHttpGet || method == kHttpHead ? 0 : exchange.bodyBytes.size();
  // The request counts as sent only if some request bytes went out and at least the body's size
  // was uploaded. A 100-byte POST that uploaded 60 bytes gives false; GET and HEAD only need the
  // request bytes.
  exchange.requestSent = requestBytes > 0 && static_cast<size_t>(bodyBytesSent) >= bodySize;

  keepAnswerHeaders(exchange, received.headers, sentCookies);
  // Whatever body arrived is returned even on failure, for example the capped part when the result
  // is tooLarge.
  return received.body;
}

}  // namespace tavrin
