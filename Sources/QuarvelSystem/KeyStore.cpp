/*
 * Turns a KeyStoreError into static text; a value outside the enum reads as unavailable.
 */
#include "QuarvelSystem/KeyStore.h"

namespace quarvel {

const char* toString(KeyStoreError error) {
  switch (error) {
    case KeyStoreError::notFound: return "notFound";
    case KeyStoreError::unavailable: return "unavailable";
  }
  return "unavailable";
}

}  // namespace quarvel
