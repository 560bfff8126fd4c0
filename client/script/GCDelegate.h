// The callback kinds of the client. Each is a multicast delegate that returns nothing;
// script callables assigned to a callback become dispatchers of the kind registered for it
// (client/script/GCDispatchers.h). This header stays free of interpreter headers: every
// subsystem includes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <glm/vec3.hpp>

#include "client/core/Delegate.h"

class GCByteArray;

class GCDelegate {
 public:
  static GCDelegate& Instance() {
    static GCDelegate* instance = new GCDelegate();
    return *instance;
  }

  using EmptyDelegate = Delegate<>;
  using IntParamDelegate = Delegate<int32_t>;
  using StringParamDelegate = Delegate<const std::string&>;
  using LongLongParamDelegate = Delegate<int64_t, int64_t>;
  using StringStringParamDelegate = Delegate<const std::string&, const std::string&>;
  using IntStringParamDelegate = Delegate<int32_t, const std::string&>;
  using ByteArrayParamDelegate = Delegate<const std::shared_ptr<GCByteArray>&>;
  using Vector3Delegate = Delegate<glm::vec3>;
  using IntVector3Delegate = Delegate<int32_t, glm::vec3>;

  // Tells the script bridge which dispatcher serves which callback kind; called once by
  // GCPython::Start after the interpreter is up. The list (and its order) is in GCDelegate.cpp.
  void RegDelegateForPython();
  // Sets the bridge's process-wide lock_delegate flag (called by the game scripts): the set of
  // callback kinds is frozen from then on.
  void LockDelegate();
};

// Kinds registered by the subsystems whose types they carry, called from
// RegDelegateForPython at their place in its order (defined in client/assets).
void RegAssetsDelegateForPython();       // kinds 18 to 22: the load requests' handlers
void RegAssetsExtraDelegateForPython();  // template request errors, bundle requests
