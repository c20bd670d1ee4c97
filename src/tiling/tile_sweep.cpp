/*
 * Compiles the sweep for outputs called virtually.
 */
#include "tiling/tile_sweep.h"

namespace map2dmf {

// The header's extern template needs this to link.
template class TileSweep<TileOutput>;

}  // namespace map2dmf
