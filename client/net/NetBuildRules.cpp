/*
 * Creates the shared rules on first use.
 */
#include "client/net/NetBuildRules.h"

NetBuildRules& NetBuildRules::Instance() {
  // Never deleted, so it outlives static destructors.
  static NetBuildRules* instance = new NetBuildRules();
  return *instance;
}
