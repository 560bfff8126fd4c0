// The keychain, language and country of an Android device, through the Java runtime.
//
// The keychain is emulated with small files: the value of key K in service S is the whole
// content of root/S/K, UTF-8, without a terminator. The root is the shared external storage
// folder when it is mounted (so the values outlive a reinstall), otherwise the app's persistent
// folder. Service and key names are single path components: a name that is empty, ".", "..", or
// contains '/', '\\' or NUL is refused (logged, and read as missing), so that no key can reach
// outside its service folder.
//
// Every Java reference an operation creates is released before it returns, on success and on
// failure. Main thread.
#pragma once

#include <string>

#include "client/config/OSImpl.h"

namespace java {
class Env;
}

class OSImplAndroid : public OSImpl {
 public:
  // Uses the process-wide Java runtime.
  OSImplAndroid();
  explicit OSImplAndroid(java::Env& env) : env_(env) {}

  void SetValueToKeyChain(const std::string& service, const std::string& key,
                          const std::string& value) override;
  std::string GetValueFromKeyChain(const std::string& service, const std::string& key) override;
  void DelKeyFromKeyChain(const std::string& service, const std::string& key) override;

  std::string GetCurrentLanguage() override;
  std::string GetCurrentCountry() override;
  std::string GetFullLocaleInfo() override;

  // The keychain root: the external storage folder when mounted, else the persistent folder
  // (also when the lookup fails, which is logged).
  std::string GetKeyChainRoot();

 private:
  // The file of a key chain entry, after checking both names (throws on a bad one).
  std::string KeyChainPath(const std::string& service, const std::string& key);
  std::string LocaleString(const char* getter);

  java::Env& env_;
};
