// The operating-system services the client and the game scripts use: a keychain of values that
// survive a reinstall of the app, and the device's language and country. One implementation per
// platform; OSWrapper holds the one in use. Main thread.
#pragma once

#include <string>

class OSImpl {
 public:
  virtual ~OSImpl() = default;

  // Keychain operations never throw: a failure is logged, a value that cannot be read reads
  // as missing ("").
  virtual void SetValueToKeyChain(const std::string& service, const std::string& key,
                                  const std::string& value) = 0;
  virtual std::string GetValueFromKeyChain(const std::string& service, const std::string& key) = 0;
  virtual void DelKeyFromKeyChain(const std::string& service, const std::string& key) = 0;

  // Locale lookups pass their failures to the caller.
  virtual std::string GetCurrentLanguage() = 0;
  virtual std::string GetCurrentCountry() = 0;
  // Language and country joined by "-", "zh-CN".
  virtual std::string GetFullLocaleInfo() = 0;
};
