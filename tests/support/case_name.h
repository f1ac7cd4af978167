#pragma once

#include <gtest/gtest.h>

#include <string>

namespace tolvex::testing {

// Names a parameterized test after its case's "name" member.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& testCase) const {
    return testCase.param.name;
  }
};

}  // namespace tolvex::testing
