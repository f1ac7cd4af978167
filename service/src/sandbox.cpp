#include "sandbox.h"

#include <utility>

namespace tolvex::sandbox {

SandboxStores::SandboxStores(const std::string& databasePath, const Clock& clock)
    : database(databasePath),
      accounts(database, clock),
      devIdentities(database, clock),
      promotions(database, clock),
      agreements(database, clock),
      purchases(database, clock),
      pushes(database, clock) {}

Sandbox::Sandbox(SandboxSetup setup)
    : stores_(setup.databasePath, setup.clock), server_(stores_, std::move(setup.server)) {
  if (setup.seed) applySeed(*setup.seed, stores_.accounts, stores_.devIdentities, stores_.promotions);
}

}  // namespace tolvex::sandbox
