#include "client/core/GCTime.h"

GCTime& GCTime::Instance() {
  static GCTime* instance = new GCTime();
  return *instance;
}
