#pragma once

#include "tolvex/tolvex_export.h"

#include <cstdint>
#include <string>

#include "tolvex/TolvexTypes.h"

// What the identity providers share: their type and name, and the user
// record's token.
class TOLVEX_EXPORT TolvexSocialObject {
 public:
  virtual ~TolvexSocialObject() = default;

  // A plain object starts cleared; the providers' objects do not.
  static TolvexSocialObject init();

  void clear();
  void updateToken(const tolvex::OptString& token);
  // Empties the record's access token and marks the cache as signed out.
  void clearToken();

  [[nodiscard]] std::int32_t platformType() const { return platformType_; }
  [[nodiscard]] const std::string& platformName() const { return platformName_; }

 protected:
  TolvexSocialObject() = default;

 private:
  std::int32_t platformType_ = -1;
  std::string platformName_;
};
