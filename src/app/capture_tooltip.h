#pragma once
// What a captured row's tooltip tells of its cast, one line each (UTF-8):
// "标题: …", "时间: …" (local time), "来源: …", "User-Agent: …" and
// "protocolInfo: …", in that order; a line whose value the cast did not
// carry is left out. Values come from the network: a window that shows the
// lines as markup escapes them.
#include <string>
#include <vector>

#include "httpserv/cast_capture.h"

namespace tavrin {

std::vector<std::string> captureTooltipLines(const CastCapture& capture);

}  // namespace tavrin
