#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "scratch_files.h"
#include "tolvex/platform/base64.h"
#include "tolvex/store/decimal_text.h"
#include "tolvex/store/store_catalog.h"
#include "tolvex/store/store_receipt.h"

namespace tolvex::store {
namespace {

using ::testing::HasSubstr;

// The canonical text drops leading zeros and trailing zeros of the fraction: 007.5 becomes 7.5,
// 0.90 becomes 0.9 and 1200.00 becomes 1200. The largest price listed is 999999999.99, and
// 1000000000 is refused. Signs, exponents, thousands separators and spaces are refused as well,
// and a point needs digits on both sides.
TEST(PriceText, TakesDecimalsOfAtMostTwoFractionDigitsAndComparesTheirAmounts) {
  struct Case {
    const char* text;
    // Empty for a text that is no price, so this one column gives the expected result of both
    // functions.
    std::optional<std::string> canonical;
  };
  for (const Case& c : {Case{"1200", "1200"}, Case{"1200.00", "1200"}, Case{"0.99", "0.99"}, Case{"0.90", "0.9"},
                        Case{"007.5", "7.5"}, Case{"0", "0"}, Case{"999999999.99", "999999999.99"},
                        Case{"", std::nullopt}, Case{"1.", std::nullopt}, Case{".5", std::nullopt},
                        Case{"0.999", std::nullopt}, Case{"-1", std::nullopt}, Case{"1e3", std::nullopt},
                        Case{"1,200", std::nullopt}, Case{" 12", std::nullopt}, Case{"1000000000", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isPriceText(c.text), c.canonical.has_value());
    EXPECT_EQ(canonicalPrice(c.text), c.canonical);
  }
  // Amounts are compared and not spellings, so a receipt and a catalog may write the same price
  // differently.
  EXPECT_TRUE(samePrice("1200", "1200.00"));
  EXPECT_FALSE(samePrice("1200", "120.00"));
  // Equal texts are not enough: what is no price equals nothing, not even itself.
  EXPECT_FALSE(samePrice("abc", "abc"));
}

// What a client sends may have any number of decimals; it is the price when
// it is the same number.
TEST(PriceText, AnAmountOfAnyNumberOfDecimalsIsComparedByItsNumber) {
  struct Case {
    const char* amount;
    const char* price;
    bool same;
  };
  for (const Case& c : {Case{"1200.000", "1200", true}, Case{"1200", "1200.00", true}, Case{"0.990", "0.99", true},
                        Case{"00.5", "0.50", true}, Case{"1200.001", "1200", false}, Case{"120", "1200", false},
                        Case{"1,200", "1200", false}, Case{"1200.", "1200", false}, Case{"-1200", "1200", false},
                        Case{"1200", "1200.000", false}}) {
    SCOPED_TRACE(std::string(c.amount) + " / " + c.price);
    EXPECT_EQ(sameAmount(c.amount, c.price), c.same);
  }
  EXPECT_TRUE(isAmountText(std::string(30, '1') + "." + std::string(33, '0')));
  EXPECT_FALSE(isAmountText(std::string(65, '1')));
}

TEST(PriceText, CurrenciesAreThreeCapitalLetters) {
  EXPECT_TRUE(isCurrencyCode("KRW"));
  for (const char* bad : {"", "krw", "KR", "KRWW", "K1W"}) EXPECT_FALSE(isCurrencyCode(bad)) << bad;
}

TEST(StoreProductPrice, IsReadAsADoubleForTheTwoDecimalText) {
  EXPECT_DOUBLE_EQ((platform::StoreProduct{"a", "a", "1200", "KRW"}).priceValue(), 1200.0);
  EXPECT_DOUBLE_EQ((platform::StoreProduct{"a", "a", "0.99", "USD"}).priceValue(), 0.99);
  // Trailing letters make the whole text unreadable; the 12 in front of them is not used.
  EXPECT_DOUBLE_EQ((platform::StoreProduct{"a", "a", "12abc", "USD"}).priceValue(), 0.0);
}

TEST(Base64, EncodesAndDecodesTheStandardAlphabetWithPadding) {
  // The last pair is there for the two symbols of the alphabet. The bits of FB FF split into 62,
  // 63 and 60, which are written as +, / and 8, with one = to fill the group.
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="}};
  for (const auto& [plain, encoded] : vectors) {
    const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(platform::base64Encode(bytes), encoded);
    EXPECT_EQ(platform::base64Decode(encoded), bytes) << encoded;
  }
  // Besides wrong padding, line breaks and the URL alphabet, this refuses Zh==. The byte f is
  // Zg==, where g is 32, or 100000 in bits; h is 33 and sets a bit that belongs to no byte.
  // Accepting it would give one byte string two spellings.
  for (const char* bad : {"Zg", "Zg=", "Zg===", "Z===", "Zh==", "Zm9v\n", "Zm-v", "Zm_v", "=Zm9", "Zm=v"}) {
    EXPECT_EQ(platform::base64Decode(bad), std::nullopt) << bad;
  }
}

constexpr const char* kCatalog = R"({"products": [
  {"identifier": "com.example.gems100", "price": "1200", "currency": "KRW", "title": "100 gems"},
  {"identifier": "com.example.pass", "price": "0.99", "currency": "USD"}]})";

TEST(StoreCatalogFile, ListsItsProductsWithTheIdentifierStandingInForAMissingTitle) {
  // The second argument only names the source in problem texts; no file is opened here.
  const CatalogLoad loaded = parseStoreCatalog(kCatalog, "catalog.json");
  ASSERT_TRUE(loaded.catalog) << loaded.problem;
  ASSERT_EQ(loaded.catalog->products.size(), 2U);
  const platform::StoreProduct* gems = loaded.catalog->find("com.example.gems100");
  ASSERT_NE(gems, nullptr);
  EXPECT_EQ(gems->localizedTitle, "100 gems");
  EXPECT_EQ(gems->price, "1200");
  EXPECT_EQ(gems->currencyCode, "KRW");
  EXPECT_EQ(loaded.catalog->find("com.example.pass")->localizedTitle, "com.example.pass");
  // An unknown identifier gives null, so callers have to check before they use the result.
  EXPECT_EQ(loaded.catalog->find("com.example.gold"), nullptr);
}

TEST(StoreCatalogFile, WhatIsWrongIsAProblemNamingTheFileAndTheEntry) {
  struct Case {
    const char* name;
    const char* text;
    const char* says;
  };
  // Entries are counted from 0, so the second of two equal identifiers is product 1. Unknown
  // members are refused and not ignored, which brings a misspelt name to light. The Kuwaiti dinar
  // has three decimals in real life, but 1.005 is still refused, because the limit of two fraction
  // digits does not depend on the currency.
  for (const Case& c : {
           Case{"not JSON", "{", "is not JSON"},
           Case{"no products", R"({"items": []})", "\"products\""},
           Case{"another member", R"({"products": [], "extra": 1})", "other than"},
           Case{"an entry that is no object", R"({"products": [1]})", "product 0 is not an object"},
           Case{"no identifier", R"({"products": [{"price": "1", "currency": "KRW"}]})", "product 0 has no \"identifier\""},
           Case{"a number as price", R"({"products": [{"identifier": "a", "price": 1200, "currency": "KRW"}]})",
                "\"price\" is not a text"},
           Case{"three fraction digits", R"({"products": [{"identifier": "a", "price": "1.005", "currency": "KWD"}]})",
                "\"price\""},
           Case{"a lower-case currency", R"({"products": [{"identifier": "a", "price": "1", "currency": "usd"}]})",
                "\"currency\""},
           Case{"an unknown member", R"({"products": [{"identifier": "a", "price": "1", "currency": "USD", "cost": "1"}]})",
                "unknown member \"cost\""},
           Case{"a repeated identifier",
                R"({"products": [{"identifier": "a", "price": "1", "currency": "USD"},
                                 {"identifier": "a", "price": "2", "currency": "USD"}]})",
                "product 1 repeats the identifier \"a\""},
       }) {
    SCOPED_TRACE(c.name);
    const CatalogLoad loaded = parseStoreCatalog(c.text, "shop.json");
    EXPECT_FALSE(loaded.catalog.has_value());
    EXPECT_THAT(loaded.problem, HasSubstr("shop.json"));
    EXPECT_THAT(loaded.problem, HasSubstr(c.says));
  }
}

TEST(StoreCatalogFile, AMissingEmptyOrHugeFileIsAProblem) {
  testing::TempDir dir("tolvex-catalog");
  EXPECT_THAT(loadStoreCatalog(dir.path() / "missing.json").problem, HasSubstr("cannot be read"));
  // An empty path has a text of its own, which tells a setting that was not made from a file that
  // is not there.
  EXPECT_THAT(loadStoreCatalog("").problem, HasSubstr("no store catalog is set"));
  // A folder exists but cannot be read as a file, so it is reported like a missing one.
  EXPECT_THAT(loadStoreCatalog(dir.path()).problem, HasSubstr("cannot be read"));
  // That is 1048577 bytes, one more than 1 MiB. Spaces alone are not JSON either, so the size text
  // shows that the limit is checked before parsing.
  testing::writeFile(dir.path() / "huge.json", std::string((1U << 20U) + 1, ' '));
  EXPECT_THAT(loadStoreCatalog(dir.path() / "huge.json").problem, HasSubstr("larger than 1 MiB"));
  testing::writeFile(dir.path() / "good.json", kCatalog);
  EXPECT_TRUE(loadStoreCatalog(dir.path() / "good.json").catalog.has_value());
}

// In order: transaction, product, price, currency, purchase date and application. The tests below
// copy it and spoil one member at a time.
const ReceiptPayload kPayload{"sbx-1", "com.example.gems100", "1200", "KRW", "2026-03-02T09:30:00Z", "org.tolvex.sample"};

TEST(StoreReceipt, VerifiesUnderItsKeyWithEveryMemberItWasSignedWith) {
  const auto receipt = signReceipt(kPayload, "key");
  ASSERT_TRUE(receipt);
  const ReceiptCheck check = verifyReceipt(*receipt, "key");
  ASSERT_TRUE(check.payload) << check.problem;
  EXPECT_EQ(check.payload->transactionIdentifier, "sbx-1");
  EXPECT_EQ(check.payload->productIdentifier, "com.example.gems100");
  EXPECT_EQ(check.payload->price, "1200");
  EXPECT_EQ(check.payload->currency, "KRW");
  EXPECT_EQ(check.payload->purchaseDate, "2026-03-02T09:30:00Z");
  EXPECT_EQ(check.payload->application, "org.tolvex.sample");
}

TEST(StoreReceipt, NoKeyNoReceipt) { EXPECT_EQ(signReceipt(kPayload, ""), std::nullopt); }

TEST(StoreReceipt, RefusesAnotherKeyAChangedPayloadAndMalformedReceipts) {
  const auto receipt = signReceipt(kPayload, "key");
  ASSERT_TRUE(receipt);
  const std::string text(receipt->begin(), receipt->end());
  auto changed = text;
  // The payload stands readable inside the receipt, so its price can be found and changed; if it
  // were not found, replace would throw. The new text has the same length and digits, so the
  // receipt keeps its form and only the signature can give the change away.
  changed.replace(changed.find("1200"), 4, "0012");
  const auto bytes = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  EXPECT_THAT(verifyReceipt(*receipt, "other").problem, HasSubstr("signature"));
  // An empty key is reported as a missing key and not as a wrong signature, which points to the
  // setting.
  EXPECT_THAT(verifyReceipt(*receipt, "").problem, HasSubstr("no receipt key"));
  EXPECT_THAT(verifyReceipt(bytes(changed), "key").problem, HasSubstr("signature"));
  // Wrong types and additional members count as malformed too. Each case must come back without a
  // payload and must not throw.
  for (const std::string bad : {"", "not json", "[]", R"({"payload": "x"})", R"({"payload": 1, "signature": "a"})",
                                R"({"payload": "x", "signature": "a", "more": 1})"}) {
    EXPECT_FALSE(verifyReceipt(bytes(bad), "key").payload) << bad;
  }
}

TEST(StoreReceipt, ASignedPayloadLackingAMemberOrWithAMalformedPriceIsRefused) {
  ReceiptPayload noProduct = kPayload;
  noProduct.productIdentifier.clear();
  ReceiptPayload badPrice = kPayload;
  badPrice.price = "12.345";
  ReceiptPayload badCurrency = kPayload;
  badCurrency.currency = "won";
  // These receipts are signed with the right key, so the refusal comes from the checks on the
  // payload. Signing does not look at the contents; verifying does, and it treats an empty member
  // as a lacking one.
  for (const ReceiptPayload& payload : {noProduct, badPrice, badCurrency}) {
    const auto receipt = signReceipt(payload, "key");
    ASSERT_TRUE(receipt);
    EXPECT_FALSE(verifyReceipt(*receipt, "key").payload);
  }
}

TEST(StoreReceipt, TimestampsAreUtcSeconds) {
  EXPECT_EQ(utcTimestamp(1772443800.75), "2026-03-02T09:30:00Z");
  EXPECT_EQ(utcTimestamp(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(parseUtcTimestamp("2026-03-02T09:30:00Z"), 1772443800);
  EXPECT_EQ(parseUtcTimestamp("1970-01-01T00:00:00Z"), 0);
  EXPECT_EQ(parseUtcTimestamp("2028-02-29T00:00:00Z"), 1835395200);
  for (const char* notADate : {"", "2026-03-02", "2026-03-02T09:30:00", "2026-03-02 09:30:00Z", "2026-02-30T09:30:00Z",
                               "2026-13-01T09:30:00Z", "2026-03-02T24:00:00Z", "2026-03-02T09:30:60Z",
                               "+026-03-02T09:30:00Z", "2026-03-02T09:30:00Z "}) {
    EXPECT_EQ(parseUtcTimestamp(notADate), std::nullopt) << notADate;
  }
}

}  // namespace
}  // namespace tolvex::store
