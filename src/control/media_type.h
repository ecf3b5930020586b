#pragma once
// The MIME type a pushed URL's media has, for the metadata of a push: its
// extension tells it as a rule; a URL without a telling one is asked with
// a HEAD of its own.
#include <string>

namespace tavrin {

// A HEAD of a typed URL gives up after this many seconds: the user waits
// for it while the push is retried.
constexpr long kMediaTypeHeadSeconds = 3;

// When nothing tells the type: the program pushes video above all.
constexpr const char* kFallbackMediaType = "video/mp4";

// The media type an answer's header block names in its Content-Type,
// lower-cased and without parameters; an HLS playlist's
// "application/x-mpegurl" as "application/vnd.apple.mpegurl". Empty for a
// type that is no media (text/html of an error or login page, say), for a
// malformed one, and when there is none.
std::string mediaTypeOfAnswer(const std::string& headerBlock);

// The media type of the URL's media (GBK URL): its path's extension when
// the program knows it, else what a HEAD of it answers with status 2xx
// within kMediaTypeHeadSeconds, else kFallbackMediaType. Only http and
// https URLs are asked, and a redirect is not followed.
std::string mediaTypeOfUrl(const std::string& url);

}  // namespace tavrin
