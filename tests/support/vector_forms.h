// The forms of the vector scans and line copies this processor runs, for
// tests and fuzz targets that hold every form to the same answers.
#pragma once

#include <vector>

#include "platform/line_scan.h"

namespace testing_support {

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
