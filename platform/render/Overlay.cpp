/*
 * Collects overlay items in one process-wide list that empties itself when the frame number
 * changes. Adding and reading both check the frame first, so a reader gets no items from an
 * earlier one.
 */
#include "platform/render/Overlay.h"

#include "platform/engine/Time.h"

namespace engine {

Overlay& Overlay::Instance() {
  // Never deleted, so it outlives static destruction.
  static Overlay* overlay = new Overlay();
  return *overlay;
}

void Overlay::Touch() const {
  int frame = Time::Instance().FrameCount();
  if (frame != frame_) {
    items_.clear();
    frame_ = frame;
  }
}

void Overlay::AddQuad(const OverlayQuad& quad) {
  Touch();
  Item item;
  item.kind = Item::kQuad;
  item.quad = quad;
  items_.push_back(std::move(item));
}

void Overlay::AddText(const OverlayText& text) {
  Touch();
  Item item;
  item.kind = Item::kText;
  item.text = text;
  items_.push_back(std::move(item));
}

const std::vector<Overlay::Item>& Overlay::Items() const {
  Touch();
  return items_;
}

void Overlay::Clear() { items_.clear(); }

}  // namespace engine
