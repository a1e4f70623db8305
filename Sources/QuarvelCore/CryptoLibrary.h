#pragma once

// Included by every file that uses OpenSSL.
//
// OpenSSL frees its tables from an exit handler of its own. Threads that
// nothing joins (a reading let go, a hash of a file on a slow disk) may still
// draw random bytes or hash while the program exits, and would use the freed
// tables and crash the quitting program. The tables are left to go with the
// process instead; the library's first initialisation decides, so it is made
// before main in every program that links code using it.

#include <openssl/crypto.h>

namespace quarvel {

inline bool keepCryptoLibraryUntilExit() {
  return OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
}

[[maybe_unused]] static const bool cryptoLibraryKeptUntilExit = keepCryptoLibraryUntilExit();

}  // namespace quarvel
