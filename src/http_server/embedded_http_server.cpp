#include "http_server/embedded_http_server.h"

// libmicrohttpd takes the system's socket types from the headers included
// before it.
#ifdef _WIN32
#include <sys/types.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdarg>
#include <cstdint>
#define MHD_PLATFORM_H
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif
#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "http_server/byte_range.h"
#include "http_server/handler_worker_pool.h"
#include "http_server/host_header.h"
#include "data/key_value_map.h"
#include "data/mime_type.h"
#include "http_server/server_host.h"
#include "text/text_encoding.h"

namespace tavrin {

const char kNotFoundRoute[] = "@页面404";

namespace {

// Request bodies are read into memory; larger ones are refused with 413.
constexpr uint64_t kMaxBodyBytes = 1024 * 1024;
// Many idle connections must never keep a new one out.
constexpr unsigned kMaxConnections = 4096;
// One host cannot take them all: a TV or a phone needs a handful.
constexpr unsigned kMaxConnectionsPerClient = 128;
// Descriptors kept free for the rest of the process.
constexpr unsigned kReservedDescriptors = 64;
constexpr int kMaxHandlerThreads = 64;
// Each connection's memory, where the library keeps the request line and
// headers as they are read and writes the answer's headers; a request whose
// line and headers outgrow it is refused with 431 (414 for the line alone).
// The library zeroes what it gives back of it, within a request and in full
// between the requests of a connection, so a smaller one costs less for
// every request; 16 KiB still takes a request with 8 KiB of headers.
constexpr size_t kConnectionMemoryBytes = 16 * 1024;
// How long stop() waits for handlers still running; bounded, since a handler
// may wait for the very thread that stops the server.
constexpr std::chrono::milliseconds kStopGrace(2000);

// Keys of the configuration map.
const char kPortKey[] = "端口";

// The state of one request, shared by the network thread that reads and
// answers it and the worker thread that runs its handler.
struct RequestJob {
  enum class Stage { receiving, running, answered, abandoned };

  std::mutex mutex;
  Stage stage = Stage::receiving;  // guarded by mutex from `running` on
  MHD_Connection* connection = nullptr;
  std::string target;  // the request target as sent, query string included
  bool headersSeen = false;
  bool bodyTooLarge = false;
  std::string body;
  ServedRequest request;
  HttpResponse response;
  bool handled = false;
  bool failed = false;  // the handler threw, or no thread could run it
};
using JobHolder = std::shared_ptr<RequestJob>;

MHD_Result queueStatus(MHD_Connection* connection, unsigned status, bool closeAfter) {
  const char* text = "";
  switch (status) {
    case MHD_HTTP_BAD_REQUEST: text = "400 Bad Request\n"; break;
    case MHD_HTTP_FORBIDDEN: text = "403 Forbidden\n"; break;
    case MHD_HTTP_NOT_FOUND: text = "404 Not Found\n"; break;
    case MHD_HTTP_CONTENT_TOO_LARGE: text = "413 Content Too Large\n"; break;
    case MHD_HTTP_INTERNAL_SERVER_ERROR: text = "500 Internal Server Error\n"; break;
    case MHD_HTTP_SERVICE_UNAVAILABLE: text = "503 Service Unavailable\n"; break;
    default: break;
  }
  MHD_Response* response =
      MHD_create_response_from_buffer(std::char_traits<char>::length(text), const_cast<char*>(text),
                                      MHD_RESPMEM_PERSISTENT);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
  if (closeAfter) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result result = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return result;
}

// Header names that the library writes itself.
bool isManagedHeader(const std::string& name) {
  return headerNameEquals(name, MHD_HTTP_HEADER_CONTENT_LENGTH) ||
         headerNameEquals(name, MHD_HTTP_HEADER_TRANSFER_ENCODING) ||
         headerNameEquals(name, MHD_HTTP_HEADER_CONNECTION) || headerNameEquals(name, MHD_HTTP_HEADER_DATE);
}

// Headers the handler set win over the server's own of the same name.
void addHeaders(MHD_Response* response, const HttpHeaderList& own, const HttpHeaderList& fromHandler) {
  for (const auto& header : own) {
    const bool overridden = std::any_of(fromHandler.begin(), fromHandler.end(),
                                        [&](const auto& h) { return headerNameEquals(h.first, header.first); });
    if (!overridden) MHD_add_response_header(response, header.first.c_str(), header.second.c_str());
  }
  for (const auto& header : fromHandler) {
    if (!isManagedHeader(header.first)) {
      MHD_add_response_header(response, header.first.c_str(), header.second.c_str());
    }
  }
}

MHD_Result collectHeader(void* list, MHD_ValueKind, const char* name, const char* value) {
  static_cast<HttpHeaderList*>(list)->emplace_back(name ? name : "", value ? value : "");
  return MHD_YES;
}

// Two Content-Length headers that disagree make the body's end ambiguous
// (the library would take the first).
bool hasConflictingLengths(MHD_Connection* connection) {
  struct Lengths {
    const char* first = nullptr;
    bool conflicting = false;
  } lengths;
  MHD_get_connection_values(
      connection, MHD_HEADER_KIND,
      [](void* seen, MHD_ValueKind, const char* name, const char* value) {
        auto& found = *static_cast<Lengths*>(seen);
        if (name && value && headerNameEquals(name, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
          if (!found.first) {
            found.first = value;
          } else if (std::strcmp(found.first, value) != 0) {
            found.conflicting = true;
          }
        }
        return MHD_YES;
      },
      &lengths);
  return lengths.conflicting;
}

// A body with both a length and a transfer coding has two ends; a server
// and a proxy in front of it could each take another.
bool hasLengthAndCoding(MHD_Connection* connection) {
  return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH) &&
         MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
}

// Devices on the LAN address the servers by IP address. A name in Host is
// a browser's: a web page that had the name resolve to this host (DNS
// rebinding) must not cast rows or read the served file.
bool hostIsAddressLiteral(MHD_Connection* connection) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
  if (!value) return true;  // HTTP/1.0; the library refuses HTTP/1.1 without Host
  return isAddressLiteralHost(value);
}

// True when the request announces a body larger than the server takes.
bool declaresTooLargeBody(MHD_Connection* connection) {
  const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  if (!length) return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(length, &end, 10);
  return errno == ERANGE || value > kMaxBodyBytes;
}

// The client's address in text form; empty when the library has none.
std::string peerAddressOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return std::string();
  char text[INET6_ADDRSTRLEN] = {};
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  }
  return text;
}

// Each connection takes its memory pool from malloc and gives it back when
// it closes. With the allocator's default, a stream of connections hands
// the same pages back to the system and faults them in again thousands of
// times a second (a tenth of the server's time went there): freed memory up
// to this much stays with the process instead.
constexpr int kFreedMemoryKept = 8 * 1024 * 1024;

unsigned networkThreadCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 2u, 4u);
}

}  // namespace

struct EmbeddedHttpServer::Impl {
  // Never changed once registered: registering a path again puts a new one
  // in its place, so a request holds on to its route by a pointer.
  struct Route {
    std::string path;
    PathHandler handler;
    InlineHandler quick;
  };
  using RouteHolder = std::shared_ptr<const Route>;
  std::mutex routesMutex;
  std::vector<RouteHolder> routes;
  RouteHolder notFound = std::make_shared<const Route>();

  std::mutex runMutex;  // start and stop
  MHD_Daemon* daemon = nullptr;
  std::unique_ptr<HandlerWorkerPool> pool;
  std::atomic<bool> running{false};
  std::atomic<int> port{0};
  unsigned idleTimeoutSeconds = kDefaultIdleTimeoutSeconds;

  // Requests whose handler runs (their connections are suspended): stop()
  // must hand every one back to the library before the daemon goes.
  std::mutex jobsMutex;
  std::unordered_set<JobHolder> jobs;
  bool stopping = false;

  RouteHolder findRoute(const std::string& target, const char* decodedPath) {
    const std::string_view path = std::string_view(target).substr(0, target.find('?'));
    std::lock_guard<std::mutex> lock(routesMutex);
    for (const auto& route : routes) {
      if (route->path == path) return route;
    }
    // The decoded form ends at an encoded zero byte: "/1%00" is not "/1".
    if (decodedPath && path != decodedPath && path.find("%00") == std::string_view::npos) {
      for (const auto& route : routes) {
        if (route->path == decodedPath) return route;
      }
    }
    return notFound;
  }

  // Runs the inline handler on this network thread; true when the job now
  // holds the answer, false when the request goes on to a worker.
  static bool answeredInline(RequestJob& job, const InlineHandler& quick) {
    HttpResponse response;
    bool handled = false;
    bool failed = false;
    try {
      handled = quick(job.request, response);
    } catch (...) {
      failed = true;
    }
    if (!handled && !failed) return false;
    std::lock_guard<std::mutex> lock(job.mutex);
    job.response = std::move(response);
    job.handled = handled;
    job.failed = failed;
    job.stage = RequestJob::Stage::answered;
    return true;
  }

  MHD_Result dispatch(MHD_Connection* connection, const JobHolder& job, RouteHolder route) {
    {
      std::lock_guard<std::mutex> lock(jobsMutex);
      if (stopping) return MHD_NO;
      jobs.insert(job);
      std::lock_guard<std::mutex> jobLock(job->mutex);
      job->stage = RequestJob::Stage::running;
      MHD_suspend_connection(connection);
    }
    const bool posted = pool->post([job, route = std::move(route)] {
      HttpResponse response;
      bool handled = false;
      bool failed = false;
      try {
        handled = route->handler(job->request, response);
      } catch (...) {
        failed = true;
      }
      std::lock_guard<std::mutex> lock(job->mutex);
      if (job->stage != RequestJob::Stage::running) return;  // the server stopped meanwhile
      job->response = std::move(response);
      job->handled = handled;
      job->failed = failed;
      job->stage = RequestJob::Stage::answered;
      MHD_resume_connection(job->connection);
    });
    if (!posted) {
      std::lock_guard<std::mutex> lock(job->mutex);
      if (job->stage == RequestJob::Stage::running) {
        job->failed = true;
        job->stage = RequestJob::Stage::answered;
        MHD_resume_connection(connection);
      }
    }
    return MHD_YES;
  }

  MHD_Result answer(MHD_Connection* connection, RequestJob& job) {
    if (job.failed) {
      return queueStatus(connection, MHD_HTTP_INTERNAL_SERVER_ERROR, false);
    }
    if (!job.handled) return queueStatus(connection, MHD_HTTP_NOT_FOUND, false);
    if (job.response.file().isOpen()) return answerWithFile(connection, job);
    const std::string& body = job.response.body();
    MHD_Response* response =
        MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    addHeaders(response, {}, job.response.headers());
    const MHD_Result result = MHD_queue_response(connection, job.response.status(), response);
    MHD_destroy_response(response);
    return result;
  }

  MHD_Result answerWithFile(MHD_Connection* connection, RequestJob& job) {
    OpenFile& file = job.response.file();
    const uint64_t size = file.size();
    const std::string& method = job.request.method();
    const std::string rangeHeader = job.request.header(MHD_HTTP_HEADER_RANGE);
    ByteRange range;
    if ((method == MHD_HTTP_METHOD_GET || method == MHD_HTTP_METHOD_HEAD) && !rangeHeader.empty()) {
      range = parseByteRange(rangeHeader, size);
    }
    HttpHeaderList own{{MHD_HTTP_HEADER_CONTENT_TYPE, mimeTypeForPath(file.path())},
                       {MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes"}};
    const std::string sizeText = std::to_string(size);
    unsigned status = MHD_HTTP_OK;
    MHD_Response* response = nullptr;
    if (range.kind == ByteRange::Kind::unsatisfiable) {
      status = MHD_HTTP_RANGE_NOT_SATISFIABLE;
      own.emplace_back(MHD_HTTP_HEADER_CONTENT_RANGE, "bytes */" + sizeText);
      response = MHD_create_response_from_buffer(0, const_cast<char*>(""), MHD_RESPMEM_PERSISTENT);
    } else {
      uint64_t offset = 0;
      uint64_t length = size;
      if (range.kind == ByteRange::Kind::partial) {
        status = MHD_HTTP_PARTIAL_CONTENT;
        offset = range.first;
        length = range.last - range.first + 1;
        own.emplace_back(MHD_HTTP_HEADER_CONTENT_RANGE, "bytes " + std::to_string(range.first) + "-" +
                                                            std::to_string(range.last) + "/" + sizeText);
      }
      response = MHD_create_response_from_fd_at_offset64(length, file.fd(), offset);
      if (response) file.release();  // the response closes the descriptor now
    }
    if (!response) return MHD_NO;
    addHeaders(response, own, job.response.headers());
    const MHD_Result result = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return result;
  }

  static void* onRequestLine(void*, const char* uri, MHD_Connection*) {
    auto job = std::make_shared<RequestJob>();
    job->target = uri ? uri : "";
    return new JobHolder(std::move(job));
  }

  static void onRequestCompleted(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode code) {
    auto* holder = static_cast<JobHolder*>(*context);
    *context = nullptr;
    if (!holder) return;
    std::function<void(bool)> finished;
    {
      std::lock_guard<std::mutex> lock((*holder)->mutex);
      const RequestJob& job = **holder;
      if (job.stage == RequestJob::Stage::answered && job.handled && !job.failed) finished = job.response.finished();
    }
    delete holder;
    if (finished) finished(code == MHD_REQUEST_TERMINATED_COMPLETED_OK);
  }

  static MHD_Result onAccess(void* cls, MHD_Connection* connection, const char* url, const char* method,
                             const char*, const char* uploadData, size_t* uploadSize, void** context) {
    auto* self = static_cast<Impl*>(cls);
    auto* holder = static_cast<JobHolder*>(*context);
    if (!holder) return MHD_NO;
    const JobHolder job = *holder;
    RequestJob::Stage stage;
    {
      std::lock_guard<std::mutex> lock(job->mutex);
      stage = job->stage;
    }
    if (stage == RequestJob::Stage::answered) {
      {
        std::lock_guard<std::mutex> lock(self->jobsMutex);
        self->jobs.erase(job);
      }
      return self->answer(connection, *job);
    }
    if (stage != RequestJob::Stage::receiving) return MHD_NO;

    if (!job->headersSeen) {
      job->headersSeen = true;
      job->connection = connection;
      if (hasConflictingLengths(connection) || hasLengthAndCoding(connection)) {
        return queueStatus(connection, MHD_HTTP_BAD_REQUEST, true);
      }
      if (!hostIsAddressLiteral(connection)) return queueStatus(connection, MHD_HTTP_FORBIDDEN, true);
      // Refused before the body is read (and before "100 Continue").
      if (declaresTooLargeBody(connection)) return queueStatus(connection, MHD_HTTP_CONTENT_TOO_LARGE, true);
      return MHD_YES;
    }
    if (*uploadSize > 0) {
      // A chunked body may grow past the limit: from then on it is read and
      // dropped, and the answer is 413 once it has ended.
      if (!job->bodyTooLarge) {
        if (job->body.size() + *uploadSize > kMaxBodyBytes) {
          job->bodyTooLarge = true;
          std::string().swap(job->body);
        } else {
          job->body.append(uploadData, *uploadSize);
        }
      }
      *uploadSize = 0;
      return MHD_YES;
    }
    if (job->bodyTooLarge) return queueStatus(connection, MHD_HTTP_CONTENT_TOO_LARGE, true);

    HttpHeaderList headers;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, collectHeader, &headers);
    RouteHolder route = self->findRoute(job->target, url);
    job->request = ServedRequest(method ? method : "", std::move(job->target), std::move(headers),
                                 std::move(job->body), peerAddressOf(connection));
    if (route->quick && answeredInline(*job, route->quick)) return self->answer(connection, *job);
    if (!route->handler) return queueStatus(connection, MHD_HTTP_NOT_FOUND, false);
    return self->dispatch(connection, job, std::move(route));
  }
};

EmbeddedHttpServer::EmbeddedHttpServer() : impl_(std::make_unique<Impl>()) {}

EmbeddedHttpServer::~EmbeddedHttpServer() { stop(); }

void EmbeddedHttpServer::registerPathHandler(PathHandler handler, const std::string& path, InlineHandler quick) {
  std::lock_guard<std::mutex> lock(impl_->routesMutex);
  static const std::string gbkNotFoundRoute = utf8ToGbk(kNotFoundRoute);
  auto route = std::make_shared<const Impl::Route>(Impl::Route{path, std::move(handler), std::move(quick)});
  if (path == kNotFoundRoute || path == gbkNotFoundRoute) {
    impl_->notFound = std::move(route);
    return;
  }
  for (auto& registered : impl_->routes) {
    if (registered->path == path) {
      registered = std::move(route);
      return;
    }
  }
  impl_->routes.push_back(std::move(route));
}

bool EmbeddedHttpServer::start(const KeyValueMap& config) {
  static const std::string gbkPortKey = utf8ToGbk(kPortKey);
  const KeyValue port = config.kind(gbkPortKey) != KeyValue::Kind::None ? config.get(gbkPortKey) : config.get(kPortKey);
  const std::int64_t number = port.asInteger();
  if (number < 1 || number > 65535) return false;
  return start(static_cast<int>(number));
}

bool EmbeddedHttpServer::start(int port) {
  std::lock_guard<std::mutex> lock(impl_->runMutex);
  if (impl_->daemon) return impl_->port == port;
  if (port < 1 || port > 65535) return false;

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  {
    std::lock_guard<std::mutex> jobsLock(impl_->jobsMutex);
    impl_->stopping = false;
  }
  keepFreedMemory(kFreedMemoryKept);
  impl_->pool = std::make_unique<HandlerWorkerPool>(kMaxHandlerThreads);
  // Without an explicit reuse option the library sets SO_REUSEADDR (and not
  // SO_REUSEPORT) on Linux: the port is free again right after stop, yet a
  // port that someone listens on is refused. Where that takes the exclusive
  // option, the reuse option's item is there, set to disallow reuse.
  MHD_OptionItem listening[] = {
      {serverListensExclusively() ? MHD_OPTION_LISTENING_ADDRESS_REUSE : MHD_OPTION_END, 0, nullptr},
      {MHD_OPTION_END, 0, nullptr}};
  impl_->daemon = MHD_start_daemon(
      serverEventLoopFlags() | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_TURBO, static_cast<uint16_t>(port),
      nullptr, nullptr, &Impl::onAccess, impl_.get(),
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(&address),
      MHD_OPTION_ARRAY, listening,
      MHD_OPTION_THREAD_POOL_SIZE, networkThreadCount(),
      MHD_OPTION_CONNECTION_LIMIT, serverConnectionLimit(kMaxConnections, kReservedDescriptors),
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, kMaxConnectionsPerClient,
      MHD_OPTION_CONNECTION_TIMEOUT, impl_->idleTimeoutSeconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemoryBytes,
      MHD_OPTION_URI_LOG_CALLBACK, &Impl::onRequestLine, impl_.get(),
      MHD_OPTION_NOTIFY_COMPLETED, &Impl::onRequestCompleted, impl_.get(),
      MHD_OPTION_END);
  if (!impl_->daemon) {
    impl_->pool.reset();
    return false;
  }
  impl_->port = port;
  impl_->running = true;
  return true;
}

void EmbeddedHttpServer::stop() {
  std::lock_guard<std::mutex> lock(impl_->runMutex);
  if (!impl_->daemon) return;
  std::unordered_set<JobHolder> suspended;
  {
    std::lock_guard<std::mutex> jobsLock(impl_->jobsMutex);
    impl_->stopping = true;
    suspended.swap(impl_->jobs);
  }
  for (const JobHolder& job : suspended) {
    std::lock_guard<std::mutex> jobLock(job->mutex);
    if (job->stage == RequestJob::Stage::running) {
      job->stage = RequestJob::Stage::abandoned;
      MHD_resume_connection(job->connection);
    }
  }
  MHD_stop_daemon(impl_->daemon);
  impl_->daemon = nullptr;
  impl_->running = false;
  impl_->port = 0;
  impl_->pool->close(kStopGrace);
  impl_->pool.reset();
}

void EmbeddedHttpServer::setIdleTimeout(unsigned seconds) {
  std::lock_guard<std::mutex> lock(impl_->runMutex);
  impl_->idleTimeoutSeconds = seconds;
}

bool EmbeddedHttpServer::isRunning() const { return impl_->running; }

int EmbeddedHttpServer::port() const { return impl_->port; }

}  // namespace tavrin
