#pragma once
// What the HTTP server asks of the operating system beside its sockets.

namespace tavrin {

// How many connections the server may hold when it wants `wanted` of them
// and the rest of the process needs `reserved` descriptors: where the system
// limits the descriptors of a process, the limit is raised towards what is
// needed, and the server gets what it leaves.
unsigned serverConnectionLimit(unsigned wanted, unsigned reserved);

// Has the C library's allocator keep up to `bytes` of freed memory instead
// of handing it back to the system at once, where it can be told so. Once
// per process; later calls change nothing.
void keepFreedMemory(int bytes);

// Whether the server's listening socket must bind exclusively: where the
// system lets a second socket bind over a listening one by default
// (Windows), so that the server and the free-port probe agree on what is
// taken.
bool serverListensExclusively();

// The libmicrohttpd flags of the event loop that the server's own threads
// run on this system.
unsigned serverEventLoopFlags();

}  // namespace tavrin
