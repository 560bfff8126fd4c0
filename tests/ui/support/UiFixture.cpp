/*
 * Encodes packages in memory and adds them under the same name, and collects the toolkit's log
 * lines through the hook in UIConfig.
 */
#include "tests/ui/support/UiFixture.h"

#include "platform/ui/UIConfig.h"
#include "platform/ui/UIPackage.h"

namespace uitest {

std::string PngHeader(int width, int height) {
  std::string s("\x89PNG\r\n\x1a\n", 8);
  // The explicit lengths keep the zero bytes, at which a plain literal would end.
  s += std::string("\0\0\0\x0d", 4) + "IHDR";
  for (int v : {width, height})
    for (int shift : {24, 16, 8, 0}) s += static_cast<char>((v >> shift) & 0xff);
  s += std::string("\x08\x06\0\0\0", 5);
  return s;
}

bool MakePackage(const std::string& name,
                 const std::vector<std::pair<std::string, std::string>>& components,
                 const std::vector<std::tuple<std::string, int, int>>& images) {
  std::vector<ui::UIPackage::Item> items;
  for (const auto& [n, json] : components)
    items.push_back({ui::UIPackage::ItemType::Component, n, json, 0, 0});
  for (const auto& [n, w, h] : images)
    items.push_back({ui::UIPackage::ItemType::Image, n, PngHeader(w, h), w, h});
  return ui::UIPackage::AddPackageFromBytes(ui::UIPackage::Encode(name, items), name) != nullptr;
}

LogLines::LogLines() {
  // The hook keeps this object's address and the destructor clears it, so captures must neither
  // move nor overlap.
  ui::UIConfig::log_line = [this](const std::string& l) { lines.push_back(l); };
}
LogLines::~LogLines() { ui::UIConfig::log_line = nullptr; }

}  // namespace uitest
