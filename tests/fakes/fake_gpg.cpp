// Stands in for gpg where no real one runs (the Windows build under Wine):
// records how the pgp front started it and answers a clear-sign request as
// gpg would, status line included, so the front's pipes and handles are
// tried for real.
//
// FAKE_LOG   file that gets one record per run (see fake_record.h); the
//            record adds "status_fd_open" and "input" (the text it signed)
//
// Only --clearsign is known; anything else ends with exit code 2.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "fake_record.h"

namespace {

// gpg for Windows takes the number as a system handle, elsewhere as a file
// descriptor.
int StatusDescriptor(const std::string& number) {
#ifdef _WIN32
  return _open_osfhandle(static_cast<intptr_t>(std::stoull(number)), 0);
#else
  return std::stoi(number);
#endif
}

std::string WithoutCr(const std::string& bytes) {
  std::string lines;
  for (char c : bytes) {
    if (c != '\r') lines += c;
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  fake::Record record(argc, argv);
  std::vector<std::string> words(argv + 1, argv + argc);
  std::string status_number;
  std::string user;
  bool clearsign = false;
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--status-fd" && i + 1 < words.size()) status_number = words[i + 1];
    if (words[i] == "--local-user" && i + 1 < words.size()) user = words[i + 1];
    if (words[i] == "--clearsign") clearsign = true;
  }
  int status = status_number.empty() ? -1 : StatusDescriptor(status_number);
  record.Add("status_fd_open", status >= 0 ? "yes" : "no");
  if (!clearsign || words.empty()) {
    record.Write();
    return 2;
  }
  std::ifstream in(words.back(), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  record.Add("input", text);
  record.Write();

#ifdef _WIN32
  _setmode(1, _O_BINARY);  // gpg writes LF line ends
#endif
  std::cout << "-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n"
            << WithoutCr(text) << "-----BEGIN PGP SIGNATURE-----\n\nFAKE GPG SIGNATURE BY " << user
            << "\n-----END PGP SIGNATURE-----\n"
            << std::flush;
  if (status >= 0) {
    const std::string line = "[GNUPG:] SIG_CREATED C 1 8 01 1700000000 0123456789ABCDEF\n";
    if (write(status, line.data(), static_cast<unsigned>(line.size())) < 0) return 2;
    close(status);
  }
  return 0;
}
