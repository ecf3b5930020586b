#pragma once
// Searching for renderers, the receive thread, and the answer the program
// gives to searches while its sniffing renderer runs.
#include <functional>
#include <string>

namespace tavrin {

struct DiscoveryState;
struct RendererPresence;
class UdpMulticastSocket;
struct UdpReceiveResult;

// Sees every datagram the receive thread reads, discarded ones too, before
// it is handled; runs on the receive thread.
using DatagramObserver = std::function<void(const UdpReceiveResult& datagram)>;

// Empties the device list, opens the SSDP socket on UDP 1900 in the SSDP
// group, starts the receive thread and sends the first search ("发送失败"
// when it cannot be sent). Searches are answered for the renderer while
// its server runs. False when the socket could not be opened; the socket has
// then reported why.
bool startDiscovery(DiscoveryState& state, RendererPresence& renderer, std::function<void(int index)> deviceFound,
                    DatagramObserver observer = {});

// Empties the device list (waiting for a description being read), drops the
// datagrams still waiting to be read, forgets the locations remembered as
// failing, and sends a search.
void repeatSearch(DiscoveryState& state);

// The receive thread: reads datagrams until the socket is closed or fails.
void ssdpReceiveLoop(DiscoveryState& state, RendererPresence& renderer, const DatagramObserver& observer);

// Answers a search for the sniffing renderer with its location on the
// host's address in the sender's network, naming the search's target when
// that is one of the renderer's own; the answer goes out of the socket.
void answerSearch(UdpMulticastSocket& socket, RendererPresence& renderer, const std::string& senderAddress,
                  int senderPort, const std::string& searchTarget);

// Ends the receive thread: closes the socket, gives up a description being
// read, and waits for the thread to finish. Nothing when it never started.
void stopDiscovery(DiscoveryState& state);

}  // namespace tavrin
