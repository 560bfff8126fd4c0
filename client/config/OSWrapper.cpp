/*
 * Makes the shared wrapper on first use and never destroys it; Init fills os_impl.
 */
#include "client/config/OSWrapper.h"

#include "client/config/OSImplAndroid.h"
#include "client/core/Failure.h"

OSWrapper& OSWrapper::Instance() {
  static OSWrapper* instance = new OSWrapper();
  return *instance;
}

void OSWrapper::Init() {
  GCGuard([this] { os_impl = std::make_shared<OSImplAndroid>(); });
}
