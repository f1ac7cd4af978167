/*
 * Lets remembered reachability answers be kept only while something reports network changes.
 * followChanges takes a descriptor from its source and watches it on the run loop; when it turns
 * readable, changed() empties it and drops what was known. Without a working descriptor, answers
 * are not kept.
 */
#include "tolvex/linux/linux_reachability.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cerrno>

namespace tolvex::linux_host {

LinuxReachability::LinuxReachability(InterfaceLister listInterfaces)
    : RouteReachability(listInterfaces ? std::move(listInterfaces) : [] { return listIpv4Interfaces(); }) {}

// The loop's callback holds a bare pointer to this object, so the watch must go before the object
// does; the loop must therefore outlive it.
LinuxReachability::~LinuxReachability() {
  if (loop_ && changes_.valid()) {
    loop_->unwatch(changes_.get());
  }
}

common::UniqueFd LinuxReachability::routeNotifications() {
  common::UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE));
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (!socket.valid() || ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return {};
  }
  return socket;
}

void LinuxReachability::followChanges(platform::RunLoop& loop, const ChangeSource& source) {
  // The old watch goes first: assigning changes_ below replaces the descriptor, whose number is
  // needed to unwatch it.
  if (loop_ && changes_.valid()) {
    loop_->unwatch(changes_.get());
  }
  loop_ = &loop;
  changes_ = source ? source() : common::UniqueFd();
  keepAnswers(changes_.valid());
  if (changes_.valid()) {
    loop_->watch(changes_.get(), platform::kIoReadable, [this](unsigned /*ready*/) { changed(); });
  }
}

void LinuxReachability::changed() {
  // Every message means the same: what was known may be wrong now. An
  // overflow of the socket's queue (ENOBUFS) means it too.
  char buffer[8192];
  for (;;) {
    // Reads until the queue is empty, so a burst of messages leads to one forget(). MSG_DONTWAIT
    // ends the loop with EAGAIN even on a descriptor that is in blocking mode.
    const ssize_t got = ::recv(changes_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0 || (got < 0 && (errno == EINTR || errno == ENOBUFS))) {
      continue;
    }
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      // The source is gone: from now on every read probes.
      loop_->unwatch(changes_.get());
      changes_.reset();
      keepAnswers(false);
    }
    break;
  }
  forget();
}

}  // namespace tolvex::linux_host
