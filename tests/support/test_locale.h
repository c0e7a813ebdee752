// The locale that every program a test starts runs in, gpg included,
// whatever locale the test run inherits.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using Environment = std::vector<std::pair<std::string, std::string>>;

// `env` with a UTF-8 locale set first, which every Debian system has. gpg
// stores a user ID named on its command line as text in the locale's
// character set, so a key ring made in another locale than the program that
// looks the key up holds other bytes. LANGUAGE goes too: gpg would translate
// the prompts the tests wait for.
inline Environment InTestLocale(Environment env = {}) {
  env.insert(env.begin(), {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", ""}});
  return env;
}

}  // namespace testing_support
