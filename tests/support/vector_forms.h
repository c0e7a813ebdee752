// The forms of the vector scans and line copies this processor runs, for
// tests and fuzz targets that hold every form to the same answers.
#pragma once

#include <cstddef>
#include <iterator>
#include <vector>

#include "platform/line_scan.h"

namespace testing_support {

// Each form's name, as the emulated runs give the form they expect.
inline const char* NameOf(mw::VectorForm form) {
  static const char* const kNames[] = {"portable", "sse2", "avx2"};
  static_assert(std::size(kNames) == static_cast<std::size_t>(mw::kWidestForm) + 1,
                "a name for every form");
  return kNames[static_cast<std::size_t>(form)];
}

// From the portable form up to the widest this processor runs.
inline std::vector<mw::VectorForm> RunnableVectorForms() {
  const mw::VectorForm widest = mw::NarrowVectorForm(mw::kWidestForm);
  std::vector<mw::VectorForm> forms;
  for (int form = 0; form <= static_cast<int>(widest); ++form) {
    forms.push_back(static_cast<mw::VectorForm>(form));
  }
  return forms;
}

// Runs `check(form)` with each of them taken in turn, then takes the widest
// again.
template <typename Check>
void InEveryVectorForm(Check check) {
  const std::vector<mw::VectorForm> forms = RunnableVectorForms();
  for (mw::VectorForm form : forms) {
    mw::NarrowVectorForm(form);
    check(form);
  }
  mw::NarrowVectorForm(forms.back());
}

}  // namespace testing_support
