// A stand-in for PGP that only tells when mailwax started it: it writes the
// monotonic clock (ns) at its start, and again once it has done its one
// piece of work, to the file MAILWAX_BENCH_MARK names. That work is none, or
// for a rewrite a prepared armored file put in place by one rename
// (MAILWAX_BENCH_ARMOR_FROM to MAILWAX_BENCH_ARMOR_TO), so that what mailwax
// does after PGP can be timed on its own.
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

long long Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main() {
  long long started = Now();
  const char* from = std::getenv("MAILWAX_BENCH_ARMOR_FROM");
  const char* to = std::getenv("MAILWAX_BENCH_ARMOR_TO");
  if (from != nullptr && to != nullptr && std::rename(from, to) != 0) return 1;
  long long done = Now();
  const char* mark = std::getenv("MAILWAX_BENCH_MARK");
  if (mark == nullptr) return 1;
  FILE* out = std::fopen(mark, "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "%lld %lld\n", started, done);
  return std::fclose(out) == 0 ? 0 : 1;
}
