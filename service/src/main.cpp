// tolvex-sandbox: parses options, opens the database, seeds it and serves
// until SIGTERM or SIGINT.
#include "command_line.h"
#include "receipt_checking.h"
#include "sandbox.h"
#include "seed.h"

#include <fmt/format.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <iostream>
#include <thread>

namespace {

constexpr int kExitFailure = 1;
// For a bad command line or seed; failures from opening the database onwards give kExitFailure.
constexpr int kExitUsage = 2;

// Every connection is a descriptor; the soft limit is often far below the hard one.
void raiseOpenFileLimit() {
  rlimit limit{};
  // Raising the soft limit up to the hard one needs no privilege. If either call fails, the server
  // goes on with the limit it has.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tolvex::sandbox;

  // Blocked in every thread, so only the waiter below ever takes them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  CommandLine options;
  Seed seed;
  ReceiptChecking receiptChecking;
  try {
    options = parseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
    if (options.help) {
      std::cout << usageText();
      return 0;
    }
    if (options.printSettings) {
      std::cout << sdkSettingsText(options);
      return 0;
    }
    seed = options.seedPath ? readSeedFile(*options.seedPath) : builtInSeed();
    receiptChecking = receiptCheckingFrom(options.storeReceiptKey, options.storeCatalogPath, options.storeApplication);
  } catch (const UsageError& e) {
    std::cerr << "tolvex-sandbox: " << e.what() << "\nTry 'tolvex-sandbox --help'.\n";
    return kExitUsage;
  } catch (const SeedError& e) {
    std::cerr << "tolvex-sandbox: " << e.what() << '\n';
    return kExitUsage;
  }

  if (const std::string warning = bindWarning(options.bindAddress); !warning.empty()) {
    std::cerr << "tolvex-sandbox: " << warning << '\n';
  }
  raiseOpenFileLimit();

  try {
    SandboxSetup setup;
    setup.databasePath = options.databasePath;
    setup.seed = std::move(seed);
    setup.server.recordRequests = options.recordRequests;
    setup.server.store = std::move(receiptChecking);
    setup.server.pushSenderKey = options.pushSenderKey;
    Sandbox sandbox(std::move(setup));
    SandboxServer& server = sandbox.server();
    int port = 0;
    try {
      port = server.bind(options.bindAddress, options.port);
    } catch (const std::runtime_error& e) {
      std::cerr << "tolvex-sandbox: " << bindFailureText(options, e.what()) << '\n';
      return kExitFailure;
    }
    std::thread waiter([&server, &stopSignals] {
      int received = 0;
      sigwait(&stopSignals, &received);
      server.stop();
    });
    fmt::print("tolvex-sandbox listening on {}\n", listeningUrl(options.bindAddress, port));
    std::fflush(stdout);
    server.run();
    // Wakes the waiter when the server ended for another reason.
    pthread_kill(waiter.native_handle(), SIGTERM);
    waiter.join();
  } catch (const std::exception& e) {
    std::cerr << "tolvex-sandbox: " << e.what() << '\n';
    return kExitFailure;
  }
  return 0;
}
