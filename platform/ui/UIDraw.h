// Draws the UI root's hierarchy into the screen overlay of the render model, once per frame
// (the stage component calls it after every update): graphs as coloured quads, images and
// loaded textures as textured quads, text fields as text runs, each component's children in
// their draw order, clipped where a component clips. Positions follow the content scale, so
// the design area fills the screen. Rotated, turned and mirrored objects are drawn as they
// are placed, through the same transform hit testing uses; ellipse graphs as ellipses, and a
// graph's outline (line size and colour) inside its edge, over its fill. A clipping component
// clips to its own rectangle as it is placed, turned or not, as hit testing does; text grows
// with every scale it is drawn at, as its bounds do. Main thread.
#pragma once

#include <memory>
#include <string>

namespace engine {
class Texture;
}

namespace ui {

class GRoot;

// Submits this frame's overlay items for root.
void DrawUI(GRoot& root);
// The texture of a package image ("ui://package/item") or a file path; loaded once.
std::shared_ptr<engine::Texture> UITexture(const std::string& url);

}  // namespace ui
