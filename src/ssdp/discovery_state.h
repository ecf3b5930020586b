#pragma once
// What discovery works on: the device list it fills, the SSDP socket, and
// the receive thread with what it hands to the description fetches. Objects
// are created and freed by the program's owner of this record; fields that
// the receive thread and the fetch workers share with the GUI thread are
// safe on their own (atomics, the list's internal locking, the mutex).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "data/key_value_list.h"
#include "data/shared_lock.h"
#include "ssdp/description_fetch_pool.h"
#include "ssdp/fetch_failure_memory.h"
#include "ssdp/udp_multicast_socket.h"

namespace tavrin {

struct DiscoveryState {
  std::unique_ptr<KeyValueList> deviceList;
  std::unique_ptr<SharedLock> deviceListLock;
  std::unique_ptr<UdpMulticastSocket> ssdpSocket;
  std::function<void(int index)> deviceFoundCallback;
  // Description locations that lately failed costly.
  FetchFailureMemory descriptionFailures;
  // Reads descriptions apart from the receive thread, while discovery runs.
  std::unique_ptr<DescriptionFetchPool> descriptionFetches;
  // Counts the searches: a description asked for by an answer to an
  // earlier one adds no record. Changed under the write side of
  // deviceListLock.
  std::atomic<unsigned> searchGeneration{0};
  // Held while a record is appended and told, so that positions are told
  // in order.
  std::mutex deviceTelling;

  // The SSDP receive thread, and the signal that ends it (and any description
  // it is reading) at exit, so that nothing it uses is freed under it.
  std::thread receiveThread;
  std::atomic<bool> stopping{false};
};

}  // namespace tavrin
