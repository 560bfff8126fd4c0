/*
 * Keeps one replaceable loader function in a static; a load passes its path to it, or answers null
 * while the stored function is empty.
 */
#include "client/worldmap/TemplateSource.h"

#include "platform/engine/GameObject.h"

namespace worldmap {
namespace {

TemplateLoader& Loader() {
  static TemplateLoader* loader = new TemplateLoader();
  return *loader;
}

}  // namespace

void SetTemplateLoader(TemplateLoader loader) { Loader() = std::move(loader); }

std::shared_ptr<engine::GameObject> LoadTemplate(const std::string& path) {
  const TemplateLoader& loader = Loader();
  return loader ? loader(path) : nullptr;
}

}  // namespace worldmap
