#include "tolvex/linux/linux_reachability.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "tolvex/common/unique_fd.h"

namespace tolvex::linux_host {
namespace {

constexpr const char* kDefaultPort = "443";
// A program may ask about any number of hosts; only a few answers are kept.
constexpr std::size_t kMaxKnownHosts = 16;

struct HostPort {
  std::string host;
  std::string port;
};

HostPort splitHostPort(const std::string& text) {
  HostPort split{text, {}};
  if (text.starts_with('[')) {
    const auto close = text.find(']');
    if (close != std::string::npos) {
      split.host = text.substr(1, close - 1);
      if (text.compare(close + 1, 1, ":") == 0) {
        split.port = text.substr(close + 2);
      }
    }
  } else if (std::count(text.begin(), text.end(), ':') == 1) {
    const auto colon = text.find(':');
    split.host = text.substr(0, colon);
    split.port = text.substr(colon + 1);
  }
  if (split.port.empty()) {
    split.port = kDefaultPort;
  }
  return split;
}

struct FreeAddrinfo {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};

// The local IPv4 address the kernel picked for the route, empty for IPv6.
std::string localIpv4(int socket) {
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  char text[INET_ADDRSTRLEN] = {};
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.ss_family != AF_INET ||
      inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&local)->sin_addr, text, sizeof text) == nullptr) {
    return {};
  }
  return text;
}

}  // namespace

LinuxReachability::LinuxReachability(InterfaceLister listInterfaces) : listInterfaces_(std::move(listInterfaces)) {
  if (!listInterfaces_) {
    listInterfaces_ = [] { return listIpv4Interfaces(); };
  }
}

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
  if (loop_ && changes_.valid()) {
    loop_->unwatch(changes_.get());
  }
  known_.clear();
  loop_ = &loop;
  changes_ = source ? source() : common::UniqueFd();
  if (changes_.valid()) {
    loop_->watch(changes_.get(), platform::kIoReadable, [this](unsigned /*ready*/) { changed(); });
  }
}

void LinuxReachability::changed() {
  // Every message means the same: what was known may be wrong now. An
  // overflow of the socket's queue (ENOBUFS) means it too.
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::recv(changes_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0 || (got < 0 && (errno == EINTR || errno == ENOBUFS))) {
      continue;
    }
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      // The source is gone: from now on every read probes.
      loop_->unwatch(changes_.get());
      changes_.reset();
    }
    break;
  }
  known_.clear();
}

int LinuxReachability::status(const std::string& host) {
  if (!changes_.valid()) {
    return probe(host);
  }
  if (const auto found = known_.find(host); found != known_.end()) {
    return found->second;
  }
  if (known_.size() >= kMaxKnownHosts) {
    known_.clear();
  }
  return known_[host] = probe(host);
}

int LinuxReachability::probe(const std::string& host) const {
  const HostPort target = splitHostPort(host);
  if (target.host.empty()) {
    return platform::kNotReachable;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* raw = nullptr;
  if (getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &raw) != 0) {
    return platform::kNotReachable;
  }
  const std::unique_ptr<addrinfo, FreeAddrinfo> addresses(raw);
  for (const addrinfo* address = addresses.get(); address != nullptr; address = address->ai_next) {
    const common::UniqueFd socket(::socket(address->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    // A UDP connect only picks a route; no packet leaves.
    if (!socket.valid() || ::connect(socket.get(), address->ai_addr, address->ai_addrlen) != 0) {
      continue;
    }
    return routesViaCellular(localIpv4(socket.get())) ? platform::kReachableViaCellular : platform::kReachableViaWiFi;
  }
  return platform::kNotReachable;
}

bool LinuxReachability::routesViaCellular(const std::string& localAddress) const {
  if (localAddress.empty()) {
    return false;
  }
  const auto interfaces = listInterfaces_();
  return interfaces && std::any_of(interfaces->begin(), interfaces->end(), [&](const platform::NetworkInterface& i) {
           return i.ipv4 == localAddress && i.kind == platform::NetworkInterface::Kind::cellular;
         });
}

}  // namespace tolvex::linux_host
