// The exchange on WinINet: one root handle, connection and request per call.
// WinINet's time-outs hold for one operation each, and not every WinINet
// honours them (wine's ignores the connect and receive limits), so the
// exchange runs on a worker thread while the caller keeps the limits: when
// the connection, a stalled answer or the whole exchange runs out of time, or
// the caller cancels, the handles are closed, which ends a blocked call on
// Windows; a worker that still does not return is left to finish alone.
#include <winsock2.h>
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "httpclient/exchange_steps.h"
#include "httpclient/http_request.h"
#include "httpclient/request_headers.h"
#include "httpclient/url_parts.h"
#include "text/gbk_text.h"
#include "text/wide_text.h"

namespace tavrin {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

const char* const kVerbs[] = {"GET", "POST", "HEAD"};

constexpr DWORD kReadPiece = 16 * 1024;
constexpr auto kCancelPoll = std::chrono::milliseconds(50);
// How long a worker whose handles were closed may take to return.
constexpr auto kCloseGrace = std::chrono::milliseconds(250);
// Time-outs of the system end a wait up to this much before its limit.
constexpr auto kTimerSlack = std::chrono::milliseconds(100);
// A limit of 0 or less sets none; a day stands for it.
constexpr long kNoLimit = 24L * 3600;

long limitOrNone(long limit) { return limit > 0 ? limit : kNoLimit; }

// The three handles of an exchange. Closing them closes each once, and a
// handle the worker opens after that is closed at once.
class ExchangeHandles {
 public:
  ExchangeHandles() = default;
  ExchangeHandles(const ExchangeHandles&) = delete;
  ExchangeHandles& operator=(const ExchangeHandles&) = delete;
  ~ExchangeHandles() { close(); }

  // False (and the handle closed) when there is none or the handles were
  // closed meanwhile.
  bool keep(HINTERNET& slot, HINTERNET handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle && closed_) InternetCloseHandle(handle);
    if (!handle || closed_) return false;
    slot = handle;
    return true;
  }

  void close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    for (HINTERNET* handle : {&request, &connection, &root}) {
      if (*handle) InternetCloseHandle(*handle);
      *handle = nullptr;
    }
  }

  HINTERNET root = nullptr;
  HINTERNET connection = nullptr;
  HINTERNET request = nullptr;

 private:
  std::mutex mutex_;
  bool closed_ = false;
};

// What the caller and the worker share; the worker keeps it alive when the
// caller has gone.
struct ExchangeRun {
  // In: everything the worker needs, copied from the caller.
  std::string host;
  int port = 0;
  std::string verb;
  std::string path;
  std::string agent;
  std::string proxy;  // as WinINet takes it; empty for a direct connection
  std::string headers;
  std::string sentBody;
  DWORD flags = 0;
  HttpTimeLimits limits;
  size_t maxBody = kMaxResponseBody;
  bool head = false;

  // Out, final once `done` is set.
  std::string body;
  std::string answerHeaders;
  long status = 0;
  HttpFailure failure = HttpFailure::other;

  ExchangeHandles handles;
  std::atomic<bool> sent{false};
  std::atomic<Clock::rep> lastProgress{Clock::now().time_since_epoch().count()};
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;

  void progress() { lastProgress = Clock::now().time_since_epoch().count(); }
};

DWORD milliseconds(long limit) { return static_cast<DWORD>(limitOrNone(limit) * 1000); }

void setTimeout(HINTERNET handle, DWORD option, DWORD value) {
  InternetSetOptionW(handle, option, &value, sizeof value);
}

// WinINet's own limits, for a WinINet that keeps them.
void setTimeouts(HINTERNET handle, const HttpTimeLimits& limits) {
  setTimeout(handle, INTERNET_OPTION_CONNECT_TIMEOUT, milliseconds(limits.connect));
  setTimeout(handle, INTERNET_OPTION_SEND_TIMEOUT, milliseconds(limits.stall));
  setTimeout(handle, INTERNET_OPTION_RECEIVE_TIMEOUT, milliseconds(limits.stall));
}

// No cache is read; a GET's answer is not written to it either (for other
// verbs WinINet caches nothing, and the flag would add a Cache-Control line).
DWORD requestFlags(const HttpExchange& exchange, int method, bool secure) {
  DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_UI;
  if (method == kHttpGet) flags |= INTERNET_FLAG_NO_CACHE_WRITE;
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

// The final answer's status; 0 when there is none.
long answerStatus(HINTERNET request) {
  DWORD status = 0;
  DWORD length = sizeof status;
  if (!HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr)) return 0;
  return static_cast<long>(status);
}

// The raw header block of the final answer; empty when it is longer than
// the raw header buffer.
std::string rawAnswerHeaders(HINTERNET request) {
  std::wstring buffer(kRawHeaderBuffer, L'\0');
  DWORD length = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (!HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, &buffer[0], &length, nullptr)) return {};
  buffer.resize(std::min<size_t>(length / sizeof(wchar_t), buffer.size()));
  return utf8FromWide(buffer);
}

// Reads the body as it arrives, up to the cap; the failure, if any.
HttpFailure readBody(ExchangeRun& run, HINTERNET request) {
  std::string piece(kReadPiece, '\0');
  while (true) {
    DWORD available = 0;
    if (!InternetQueryDataAvailable(request, &available, 0, 0)) return answerFailure(GetLastError());
    if (available == 0) return HttpFailure::none;
    DWORD got = 0;
    if (!InternetReadFile(request, &piece[0], std::min(available, kReadPiece), &got)) {
      return answerFailure(GetLastError());
    }
    if (got == 0) return HttpFailure::none;
    run.progress();
    const size_t room = run.maxBody - run.body.size();
    run.body.append(piece, 0, std::min<size_t>(got, room));
    if (got > room) return HttpFailure::tooLarge;
  }
}

// The exchange itself, on the worker thread: its outcome in `run`.
void perform(ExchangeRun& run) {
  ExchangeHandles& handles = run.handles;
  const std::wstring proxy = wideFromUtf8(run.proxy);
  if (!handles.keep(handles.root, InternetOpenW(wideFromUtf8(run.agent).c_str(),
                                                run.proxy.empty() ? INTERNET_OPEN_TYPE_DIRECT : INTERNET_OPEN_TYPE_PROXY,
                                                run.proxy.empty() ? nullptr : proxy.c_str(),
                                                run.proxy.empty() ? nullptr : L"", 0))) {
    return;
  }
  setTimeouts(handles.root, run.limits);
  if (!handles.keep(handles.connection,
                    InternetConnectW(handles.root, wideFromUtf8(run.host).c_str(), static_cast<INTERNET_PORT>(run.port),
                                     L"", L"", INTERNET_SERVICE_HTTP, 0, 0))) {
    return;
  }
  if (!handles.keep(handles.request,
                    HttpOpenRequestW(handles.connection, wideFromUtf8(run.verb).c_str(), wideFromUtf8(run.path).c_str(),
                                     L"HTTP/1.1", nullptr, nullptr, run.flags, 0))) {
    return;
  }
  const HINTERNET request = handles.request;
  setTimeouts(request, run.limits);
  const std::wstring lines = wideFromUtf8(run.headers + "\r\n");
  HttpAddRequestHeadersW(request, lines.c_str(), static_cast<DWORD>(lines.size()),
                         HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE);
  INTERNET_BUFFERSW buffers{};
  buffers.dwStructSize = sizeof buffers;
  buffers.dwBufferTotal = static_cast<DWORD>(run.sentBody.size());
  if (!HttpSendRequestExW(request, &buffers, nullptr, 0, 0)) {
    run.failure = sendFailure(GetLastError());
    return;
  }
  if (!sendAll(request, run.sentBody)) {
    run.failure = answerFailure(GetLastError());
    return;
  }
  run.sent = true;
  run.progress();
  const Clock::time_point sentAt = Clock::now();
  if (!HttpEndRequestW(request, nullptr, 0, 0)) {
    run.failure = answerFailure(GetLastError());
    return;
  }
  run.status = answerStatus(request);
  if (run.status == 0) {
    // No answer after all. Wine's WinINet ends the wait for one this way when
    // its receive limit passes, where Windows fails with a time-out.
    const bool stalled = Clock::now() - sentAt >= seconds(limitOrNone(run.limits.stall)) - kTimerSlack;
    run.failure = stalled ? HttpFailure::timedOut : HttpFailure::other;
    return;
  }
  run.progress();
  run.answerHeaders = rawAnswerHeaders(request);
  run.failure = run.head ? HttpFailure::none : readBody(run, request);
}

// The path and query of a URL as the parser reads it (dot segments worked
// out), without its fragment.
std::string requestPath(const std::string& normalized) {
  const size_t authority = normalized.find("://");
  const size_t slash = normalized.find('/', authority == std::string::npos ? 0 : authority + 3);
  if (slash == std::string::npos) return "/";
  return normalized.substr(slash, normalized.find('#', slash) - slash);
}

// Waits for the worker within the limits; the failure that ended the wait,
// or none when the worker finished.
HttpFailure awaitWorker(ExchangeRun& run, const std::atomic<bool>* cancel) {
  const Clock::time_point deadline = Clock::now() + seconds(limitOrNone(run.limits.total));
  std::unique_lock<std::mutex> lock(run.mutex);
  while (!run.done) {
    if (cancel && cancel->load()) return HttpFailure::other;
    const bool sent = run.sent;
    const Clock::time_point lastProgress{Clock::duration(run.lastProgress.load())};
    const Clock::time_point stallEnd =
        lastProgress + seconds(sent ? limitOrNone(run.limits.stall) : limitOrNone(run.limits.connect));
    const Clock::time_point now = Clock::now();
    if (now >= deadline || now >= stallEnd) return sent ? HttpFailure::timedOut : HttpFailure::unreachable;
    Clock::time_point wake = std::min(deadline, stallEnd);
    if (cancel) wake = std::min(wake, now + kCancelPoll);
    run.finished.wait_until(lock, wake);
  }
  return HttpFailure::none;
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

  auto run = std::make_shared<ExchangeRun>();
  run->host = where.host;
  run->port = std::atoi(where.port.c_str());
  run->verb = exchange.verb.empty() ? kVerbs[method] : exchange.verb;
  run->path = requestPath(target);
  run->agent = requestAgent(exchange.headers);
  run->proxy = exchange.proxy.empty() ? std::string() : proxyText(exchange.proxy, secure);
  run->flags = requestFlags(exchange, method, secure);
  run->limits = exchange.limits;
  run->maxBody = exchange.maxBody;
  run->head = method == kHttpHead;
  const std::string sentCookies = exchange.cookies.value_or("");
  exchange.headers = completeRequestHeaders(exchange.headers, url, sentCookies);
  run->headers = exchange.headers;
  if (method != kHttpGet) {
    if (exchange.bodyBytes.empty()) exchange.bodyBytes = exchange.body;
    run->sentBody = exchange.bodyBytes;
  }

  std::thread worker;
  try {
    worker = std::thread([run] {
      perform(*run);
      std::lock_guard<std::mutex> lock(run->mutex);
      run->done = true;
      run->finished.notify_all();
    });
  } catch (const std::system_error&) {
    keepAnswerHeaders(exchange, std::string(), sentCookies);
    return {};
  }
  HttpFailure cutShort = awaitWorker(*run, exchange.cancel);
  if (cutShort != HttpFailure::none) {
    run->handles.close();
    std::unique_lock<std::mutex> lock(run->mutex);
    run->finished.wait_for(lock, kCloseGrace, [&run] { return run->done; });
  }
  bool finished = false;
  {
    std::lock_guard<std::mutex> lock(run->mutex);
    finished = run->done;
  }
  if (finished) {
    worker.join();
  } else {
    worker.detach();
  }
  exchange.requestSent = run->sent;
  std::string body;
  std::string headers;
  if (finished) {
    exchange.failure = cutShort != HttpFailure::none ? cutShort : run->failure;
    exchange.status = run->status;
    headers = run->answerHeaders;
    body = std::move(run->body);
  } else {
    exchange.failure = cutShort;
  }
  keepAnswerHeaders(exchange, headers, sentCookies);
  return body;
}

}  // namespace tavrin
