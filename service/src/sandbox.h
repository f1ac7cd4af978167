#pragma once

#include "account_store.h"
#include "agreement_store.h"
#include "clock.h"
#include "database.h"
#include "dev_identity_store.h"
#include "promotion_store.h"
#include "purchase_store.h"
#include "push_store.h"
#include "sandbox_server.h"
#include "seed.h"

#include <optional>
#include <string>

namespace tolvex::sandbox {

// The database and every store on it, all reading one clock.
struct SandboxStores {
  SandboxStores(const std::string& databasePath, const Clock& clock);
  SandboxStores(const SandboxStores&) = delete;
  SandboxStores& operator=(const SandboxStores&) = delete;

  Database database;
  AccountStore accounts;
  DevIdentityStore devIdentities;
  PromotionStore promotions;
  AgreementStore agreements;
  PurchaseStore purchases;
  PushStore pushes;
};

// How a sandbox is made: where its data lives, the clock its stores read, the
// seed it starts from, and its server's options.
struct SandboxSetup {
  std::string databasePath = ":memory:";
  Clock clock = systemSeconds;
  // Applied at the start; none leaves the database as it is.
  std::optional<Seed> seed = builtInSeed();
  ServerOptions server;
};

// A sandbox wired the one way the program, the tests, the fuzzers and the
// benchmarks all use: the stores, seeded, and the server over them. The
// server answers requests (SandboxServer::answer) at once; it serves a
// socket once bound and run.
class Sandbox {
 public:
  explicit Sandbox(SandboxSetup setup = {});
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  SandboxStores& stores() { return stores_; }
  SandboxServer& server() { return server_; }

 private:
  SandboxStores stores_;
  SandboxServer server_;
};

}  // namespace tolvex::sandbox
