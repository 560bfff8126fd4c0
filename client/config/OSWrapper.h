// The client's entry to the operating-system services: holds the platform implementation that
// the boot sequence creates with Init, before the update flow asks it for the device id.
#pragma once

#include <memory>
#include <string>

#include "client/config/OSImpl.h"

class OSWrapper {
 public:
  static OSWrapper& Instance();
  OSWrapper() = default;
  OSWrapper(const OSWrapper&) = delete;
  OSWrapper& operator=(const OSWrapper&) = delete;

  // The keychain service of the client and the key of the device id in it.
  static inline const std::string SERVICE = "com.quillon.qv11";
  static inline const std::string KEY_UUID = "uuid";

  // Creates the Android implementation into os_impl; a failure is logged with its full text
  // and leaves os_impl as it was.
  void Init();

  std::shared_ptr<OSImpl> os_impl;
};
