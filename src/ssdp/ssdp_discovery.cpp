#include "ssdp/ssdp_discovery.h"

#include <vector>

#include "os/local_addresses.h"
#include "text/message.h"
#include "text/text_encoding.h"
#include "ssdp/device_list_builder.h"
#include "ssdp/discovery_state.h"
#include "ssdp/renderer_presence.h"
#include "ssdp/ssdp_messages.h"

namespace tavrin {
namespace {

// More than a socket buffer holds of the smallest datagrams.
constexpr int kMaxWaitingDatagrams = 100000;

}  // namespace

bool startDiscovery(DiscoveryState& state, RendererPresence& renderer, std::function<void(int index)> deviceFound,
                    DatagramObserver observer) {
  state.deviceList->clear();
  state.deviceFoundCallback = std::move(deviceFound);
  if (!state.ssdpSocket->open("", kSsdpPort, false, true, kSsdpGroup)) return false;
  state.descriptionFetches = std::make_unique<DescriptionFetchPool>();
  state.receiveThread = std::thread(ssdpReceiveLoop, std::ref(state), std::ref(renderer), std::move(observer));
  if (!state.ssdpSocket->send(buildSearchDatagram(), kSsdpGroup, kSsdpPort)) {
    showMessage(utf8ToGbk("发送失败"));
  }
  return true;
}

void repeatSearch(DiscoveryState& state) {
  {
    WriteGuard guard(*state.deviceListLock);
    state.deviceList->clear();
    // What queued up answers an older search; a full buffer would drop the
    // answers to this one. Descriptions being read for it add nothing.
    ++state.searchGeneration;
    state.ssdpSocket->discardWaiting(kMaxWaitingDatagrams);
    if (state.descriptionFetches) state.descriptionFetches->dropWaiting();
    // A new search gives every location its chance again: a TV whose web
    // server was still starting a minute ago answers now.
    state.descriptionFailures.clear();
  }
  state.ssdpSocket->send(buildSearchDatagram(), kSsdpGroup, kSsdpPort);
}

void ssdpReceiveLoop(DiscoveryState& state, RendererPresence& renderer, const DatagramObserver& observer) {
  while (!state.stopping) {
    UdpReceiveResult result = state.ssdpSocket->receive(0, -1);
    if (observer && (result.received || result.discarded)) observer(result);
    // An empty or oversized datagram is refused but costs nothing: one such
    // packet from any host must not end discovery for good.
    if (!result.ok && result.discarded) continue;
    if (!result.ok) return;
    if (!result.received) continue;
    std::string text = result.data.substr(0, result.data.find('\0'));
    if (text.find("M-SEARCH") != std::string::npos && renderer.rendererServer->isRunning()) {
      answerSearch(*state.ssdpSocket, renderer, result.senderAddress, result.senderPort, searchTargetOf(text));
    } else {
      DescriptionRequest request;
      if (readDescriptionRequest(state, text, result.senderAddress, request)) {
        state.descriptionFetches->offer(request.sender, [&state, request] {
          addDescribedDevice(state, request, fetchDescription);
        });
      }
    }
  }
}

void answerSearch(UdpMulticastSocket& socket, RendererPresence& renderer, const std::string& senderAddress,
                  int senderPort, const std::string& searchTarget) {
  std::string address = localAddressInNetworkOf(senderAddress, getLocalIpv4Networks());
  // No address of the host is in the sender's network: a location it could
  // not reach would only mislead it.
  if (address.empty()) return;
  std::string rendererAddress = address + ":" + std::to_string(renderer.rendererPort.load());
  renderer.rendererAddress.set(rendererAddress);
  std::vector<std::string> extraTypes;
  if (renderer.rendererComplete) extraTypes = {kRendererConnectionManagerType, kRendererRenderingControlType};
  socket.send(buildSearchAnswer(rendererAddress, searchTarget, extraTypes), senderAddress, senderPort);
}

void stopDiscovery(DiscoveryState& state) {
  state.stopping = true;
  if (state.ssdpSocket) state.ssdpSocket->close();
  if (state.receiveThread.joinable()) state.receiveThread.join();
  // The workers see `stopping` and give up what they read.
  if (state.descriptionFetches) state.descriptionFetches->stop();
}

}  // namespace tavrin
