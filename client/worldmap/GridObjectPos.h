// Where inside its grid a grid object stands, measured from the grid's corner (world
// x = grid_y × G, z = grid_x × G). half uses integer division (G = 3 gives 1, not 1.5); the
// quarters, with k = value − 2, lie at x + ((k mod 2) × 0.5 + 0.25) × G and
// z + ((k ÷ 2) × 0.5 + 0.25) × G.
#pragma once

#include <cstdint>

enum class GridObjectPos : int32_t {
  zero = 0,
  half = 1,
  quad_0 = 2,  // the quarter at the grid's corner
  quad_1 = 3,  // half a grid further along grid_y (world x)
  quad_2 = 4,  // half a grid further along grid_x (world z)
  quad_3 = 5,  // the far quarter
};
