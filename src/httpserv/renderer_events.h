#pragma once
// What the complete renderer tells subscribers to its services' events: a
// change a cast makes is signalled through RendererState::rendererChanged,
// and every event carries the service's evented variables as they stand.
#include <string>

namespace tavrin {

struct RendererState;

enum class EventedService { AvTransport, RenderingControl, ConnectionManager };

// The body of a NOTIFY for the service: an <e:propertyset> with its evented
// variables now (LastChange for AVTransport and RenderingControl), as the
// UTF-8 bytes to send.
std::string eventPropertySet(const RendererState& state, EventedService service);

}  // namespace tavrin
