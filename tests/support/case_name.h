// Names parameterised cases after their `what` field.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace testing_support {

struct NameFromWhat {
  template <class Case>
  std::string operator()(const testing::TestParamInfo<Case>& param) const {
    std::string name;
    for (const char* p = param.param.what; *p; ++p) {
      name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
  }
};

}  // namespace testing_support
