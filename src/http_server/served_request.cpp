/*
 * Stores a request's parts by move and looks up headers by name, ignoring ASCII case.
 */
#include "http_server/served_request.h"

#include <cctype>

namespace tavrin {

ServedRequest::ServedRequest(std::string method, std::string path, HttpHeaderList headers,
                         std::string postData, std::string peerAddress)
    : method_(std::move(method)),
      path_(std::move(path)),
      headers_(std::move(headers)),
      postData_(std::move(postData)),
      peerAddress_(std::move(peerAddress)) {}

std::string ServedRequest::header(const std::string& name) const {
  // The scan is in order, so with duplicate names the first wins. An absent header returns the
  // same empty text as one sent with an empty value.
  for (const auto& entry : headers_) {
    if (headerNameEquals(entry.first, name)) return entry.second;
  }
  return std::string();
}

bool headerNameEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Each byte is cast to unsigned char, because passing a negative char to tolower is undefined.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace tavrin
