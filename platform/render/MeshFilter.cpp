/*
 * Gives a filter its own private copy of the shared mesh when asked.
 */
#include "platform/render/MeshFilter.h"

namespace engine {

std::shared_ptr<Mesh> MeshFilter::GetMesh() {
  if (!own_) {
    shared_ = shared_ ? std::make_shared<Mesh>(*shared_) : std::make_shared<Mesh>();
    own_ = true;
  }
  return shared_;
}

}  // namespace engine
