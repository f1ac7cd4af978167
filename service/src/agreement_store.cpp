/*
 * Keeps one night-push answer per game and provider in a table that the constructor creates, so
 * the other methods can rely on it being there.
 */
#include "agreement_store.h"

namespace tolvex::sandbox {

AgreementStore::AgreementStore(Database& db, Clock clock) : db_(db), clock_(std::move(clock)) {
  db_.write([](Transaction& tx) {
    tx.exec(
        "CREATE TABLE IF NOT EXISTS night_push_consents ("
        " game_key TEXT NOT NULL,"
        " provider TEXT NOT NULL,"
        " agreed INTEGER NOT NULL,"
        " updated_at INTEGER NOT NULL,"
        " PRIMARY KEY (game_key, provider))");
  });
}

void AgreementStore::putNightPush(const std::string& gameKey, const std::string& provider,
                                  bool agreed) {
  db_.write([&](Transaction& tx) {
    // The primary key makes a second answer for the same game and provider hit the conflict
    // branch. Answering yes and then no leaves one row, with agreed 0 and the later time.
    tx.exec(
        "INSERT INTO night_push_consents (game_key, provider, agreed, updated_at)"
        " VALUES (?1, ?2, ?3, ?4) ON CONFLICT (game_key, provider) DO UPDATE SET"
        " agreed = excluded.agreed, updated_at = excluded.updated_at",
        gameKey, provider, std::int64_t{agreed ? 1 : 0}, clock_());
  });
}

std::vector<NightPushConsent> AgreementStore::nightPushConsents() {
  return db_.read([&](Transaction& tx) {
    // The column order matches the fields of NightPushConsent, which are filled by position. The
    // agreed column comes back as an integer, and anything but 0 reads as true.
    auto q = tx.query(
        "SELECT game_key, provider, agreed, updated_at FROM night_push_consents"
        " ORDER BY game_key, provider");
    std::vector<NightPushConsent> consents;
    while (q.next()) consents.push_back({q.text(0), q.text(1), q.integer(2) != 0, q.integer(3)});
    return consents;
  });
}

}  // namespace tolvex::sandbox
