// The exchange on WinINet: one root handle, connection and request per call.
// WinINet's time-outs hold for one operation each, so a watch thread closes
// the handles when the whole exchange runs out of time or the caller
// cancels, and the body is read as it arrives with the deadline checked
// between pieces.
#include <winsock2.h>
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "httpclient/exchange_steps.h"
#include "httpclient/http_request.h"
#include "httpclient/request_headers.h"
#include "httpclient/url_parts.h"
#include "platform/gbk_text.h"
#include "platform/wide_text.h"

namespace tavrin {
namespace {

using Clock = std::chrono::steady_clock;

const char* const kVerbs[] = {"GET", "POST", "HEAD"};

constexpr DWORD kReadPiece = 16 * 1024;
constexpr auto kCancelPoll = std::chrono::milliseconds(50);

// The three handles of an exchange. Closing the root closes the others with
// it; they are closed once, by whichever of the exchange and its watch
// comes first.
class ExchangeHandles {
 public:
  ExchangeHandles() = default;
  ExchangeHandles(const ExchangeHandles&) = delete;
  ExchangeHandles& operator=(const ExchangeHandles&) = delete;
  ~ExchangeHandles() { close(); }

  HINTERNET root = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;

  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (HINTERNET* handle : {&request, &connection, &root}) {
      if (*handle) InternetCloseHandle(*handle);
      *handle = nullptr;
    }
  }

 private:
  std::mutex mutex_;
};

// Closes the handles when the deadline passes or the cancel flag turns true,
// which ends a blocked WinINet call early.
class ExchangeWatch {
 public:
  ExchangeWatch(ExchangeHandles& handles, Clock::time_point deadline, const std::atomic<bool>* cancel)
      : handles_(handles), deadline_(deadline), cancel_(cancel), thread_([this] { watch(); }) {}
  ExchangeWatch(const ExchangeWatch&) = delete;
  ExchangeWatch& operator=(const ExchangeWatch&) = delete;
  ~ExchangeWatch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }

  bool fired() const { return fired_.load(); }
  bool cancelled() const { return cancel_ && cancel_->load(); }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!done_) {
      if (Clock::now() >= deadline_ || cancelled()) {
        fired_ = true;
        handles_.close();
        return;
      }
      const auto wake = cancel_ ? std::min(deadline_, Clock::now() + kCancelPoll) : deadline_;
      wake_.wait_until(lock, wake);
    }
  }

  ExchangeHandles& handles_;
  const Clock::time_point deadline_;
  const std::atomic<bool>* const cancel_;
  std::atomic<bool> fired_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

DWORD milliseconds(long seconds) {
  return seconds <= 0 ? 0 : static_cast<DWORD>(std::min(seconds, 24L * 3600) * 1000);
}

void setTimeout(HINTERNET handle, DWORD option, DWORD value) {
  InternetSetOptionW(handle, option, &value, sizeof value);
}

// WinINet's limits: connecting, and each send or receive that waits.
void setTimeouts(HINTERNET handle, const HttpTimeLimits& limits) {
  const long total = limits.total > 0 ? limits.total : limits.stall;
  setTimeout(handle, INTERNET_OPTION_CONNECT_TIMEOUT, milliseconds(std::min(limits.connect, total)));
  setTimeout(handle, INTERNET_OPTION_SEND_TIMEOUT, milliseconds(std::min(limits.stall, total)));
  setTimeout(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, milliseconds(std::min(limits.stall, total)));
}

DWORD requestFlags(const HttpExchange& exchange, bool secure) {
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NO_UI;
  if (exchange.cookies) flags |= INTERNET_FLAG_NO_COOKIES;
  if (exchange.noRedirect) flags |= INTERNET_FLAG_NO_AUTO_REDIRECT;
  flags |= secure ? INTERNET_FLAG_SECURE : INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS;
  return flags;
}

// Why the connection or the sending of the request failed.
HttpFailure sendFailure(DWORD error) {
  switch (error) {
    case ERROR_INTERNET_CANNOT_CONNECT:
      return HttpFailure::refused;
    case ERROR_INTERNET_TIMEOUT:
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return HttpFailure::unreachable;
    default:
      return HttpFailure::other;
  }
}

HttpFailure answerFailure(DWORD error) {
  return error == ERROR_INTERNET_TIMEOUT ? HttpFailure::timedOut : HttpFailure::other;
}

std::wstring headerLines(const std::string& block) { return wideFromUtf8(block + "\r\n"); }

bool sendAll(HINTERNET request, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size() - sent, kReadPiece));
    DWORD written = 0;
    if (!InternetWriteFile(request, bytes.data() + sent, piece, &written) || written == 0) return false;
    sent += written;
  }
  return true;
}

long answerStatus(HINTERNET request) {
  DWORD status = 0;
  DWORD length = sizeof status;
  if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr)) return 0;
  return static_cast<long>(status);
}

// The raw header block of the final answer; empty when it does not fit the
// buffer.
std::string answerHeaders(HINTERNET request) {
  std::wstring buffer(kRawHeaderBuffer, L'\0');
  DWORD length = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (!HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, &buffer[0], &length, nullptr)) return {};
  buffer.resize(length / sizeof(wchar_t));
  return utf8FromWide(buffer);
}

// Reads the body as it arrives, up to the cap; the failure, if any.
HttpFailure readBody(HINTERNET request, const HttpExchange& exchange, Clock::time_point deadline,
                     std::string& body) {
  std::string piece(kReadPiece, '\0');
  while (true) {
    if (exchange.cancel && exchange.cancel->load()) return HttpFailure::other;
    if (Clock::now() >= deadline) return HttpFailure::timedOut;
    DWORD available = 0;
    if (!InternetQueryDataAvailable(request, &available, 0, 0)) return answerFailure(GetLastError());
    if (available == 0) return HttpFailure::none;
    DWORD got = 0;
    const DWORD wanted = std::min<DWORD>(available, kReadPiece);
    if (!InternetReadFile(request, &piece[0], wanted, &got)) return answerFailure(GetLastError());
    if (got == 0) return HttpFailure::none;
    const size_t room = exchange.maxBody - body.size();
    body.append(piece, 0, std::min<size_t>(got, room));
    if (got > room) return HttpFailure::tooLarge;
  }
}

// The path and query of a URL as the parser reads it (dot segments worked
// out), without its fragment.
std::string requestPath(const std::string& normalized) {
  const size_t authority = normalized.find("://");
  const size_t slash = normalized.find('/', authority == std::string::npos ? 0 : authority + 3);
  if (slash == std::string::npos) return "/";
  return normalized.substr(slash, normalized.find('#', slash) - slash);
}

Clock::time_point deadlineOf(const HttpTimeLimits& limits) {
  // No total limit: a day stands for none.
  return Clock::now() + std::chrono::seconds(limits.total > 0 ? limits.total : 24L * 3600);
}

}  // namespace

std::string httpRequest(const std::string& url, HttpExchange& exchange) {
  const int method = requestMethod(exchange);
  const bool secure = toUpperAscii(url.substr(0, 8)) == "HTTPS://";
  exchange.failure = HttpFailure::other;
  exchange.status = 0;
  // The host and port are those the URL parser reads, so that a request goes
  // where the program's checks of the URL said it would.
  const std::string target = resolveUrlReference(requestTarget(url), "");
  WebUrl where;
  if (!parseWebUrl(target, where)) return {};
  const std::string path = requestPath(target);
  const std::string agent = requestAgent(exchange.headers);
  const Clock::time_point deadline = deadlineOf(exchange.limits);

  ExchangeHandles handles;
  const std::wstring proxy = wideFromUtf8(proxyText(exchange.proxy, secure));
  handles.root = InternetOpenW(wideFromUtf8(agent).c_str(),
                               exchange.proxy.empty() ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY,
                               exchange.proxy.empty() ? nullptr : proxy.c_str(), exchange.proxy.empty() ? nullptr : L"",
                               0);
  if (!handles.root) return {};
  setTimeouts(handles.root, exchange.limits);
  handles.connection = InternetConnectW(handles.root, wideFromUtf8(where.host).c_str(),
                                        static_cast<INTERNET_PORT>(std::atoi(where.port.c_str())), L"", L"",
                                        INTERNET_SERVICE_HTTP, 0, 0);
  if (!handles.connection) return {};
  const std::string verb = exchange.verb.empty() ? kVerbs[method] : exchange.verb;
  handles.request = HttpOpenRequestW(handles.connection, wideFromUtf8(verb).c_str(), wideFromUtf8(path).c_str(),
                                     L"HTTP/1.1", nullptr, nullptr, requestFlags(exchange, secure), 0);
  if (!handles.request) return {};
  HINTERNET request = handles.request;
  setTimeouts(request, exchange.limits);

  const std::string sentCookies = exchange.cookies.value_or("");
  exchange.headers = completeRequestHeaders(exchange.headers, url, sentCookies);
  if (method != kHttpGet && exchange.bodyBytes.empty()) exchange.bodyBytes = exchange.body;
  const std::string& sentBody = method == kHttpGet ? std::string() : exchange.bodyBytes;

  std::string body;
  std::string headers;
  {
    ExchangeWatch watch(handles, deadline, exchange.cancel);
    const std::wstring lines = headerLines(exchange.headers);
    HttpAddRequestHeadersW(request, lines.c_str(), static_cast<DWORD>(lines.size()),
                           HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
    INTERNET_BUFFERSW buffers{};
    buffers.dwStructSize = sizeof buffers;
    buffers.dwBufferTotal = static_cast<DWORD>(sentBody.size());
    const bool opened = HttpSendRequestExW(request, &buffers, nullptr, 0, 0) != FALSE;
    const DWORD openError = opened ? 0 : GetLastError();
    exchange.requestSent = opened && sendAll(request, sentBody);
    if (!opened) {
      exchange.failure = watch.fired() && !watch.cancelled() ? HttpFailure::unreachable : sendFailure(openError);
    } else if (!exchange.requestSent) {
      exchange.failure = watch.fired() && !watch.cancelled() ? HttpFailure::timedOut : answerFailure(GetLastError());
    } else if (!HttpEndRequestW(request, nullptr, 0, 0)) {
      exchange.failure = watch.fired() && !watch.cancelled() ? HttpFailure::timedOut : answerFailure(GetLastError());
    } else {
      exchange.status = answerStatus(request);
      headers = answerHeaders(request);
      exchange.failure = method == kHttpHead ? HttpFailure::none : readBody(request, exchange, deadline, body);
      if (exchange.failure == HttpFailure::other && watch.fired() && !watch.cancelled()) {
        exchange.failure = HttpFailure::timedOut;
      }
    }
    if (watch.cancelled()) exchange.failure = HttpFailure::other;
  }
  handles.close();
  keepAnswerHeaders(exchange, headers, sentCookies);
  return body;
}

}  // namespace tavrin
