#pragma once
// The numbers of the map grid, each written here once: how positions are
// counted in a source map (MapUnits), in a DOS map file (plot units) and on
// the preview screen, and the range every written coordinate must fit.

#include <cstdint>
#include <limits>

namespace map2dmf {

// MapUnits: a tenth of an arc-second. x counts eastward from 180 W, y
// southward from 90 N.
inline constexpr std::int32_t kMapUnitsPerDegree = 36000;
// The same number as a double, exactly, for the divisions and products that
// turn MapUnits into degrees and back.
inline constexpr double kMapUnitsPerDegreeAsDouble = kMapUnitsPerDegree;
// x of the prime meridian (180 degrees east of 180 W) and y of the equator.
inline constexpr std::int32_t kMapUnitsAt180 = 180 * kMapUnitsPerDegree;
inline constexpr std::int32_t kMapUnitsAt90 = 90 * kMapUnitsPerDegree;
// x of 180 E and y of 90 S: the largest valid positions.
inline constexpr std::int32_t kMapUnitsAt360 = 360 * kMapUnitsPerDegree;

// Plot units of a DOS map file: a tile is one degree tall and 1400 plot
// units, counted from its north-west corner.
inline constexpr std::int32_t kPlotUnitsPerDegree = 1400;
inline constexpr double kPlotUnitsPerDegreeAsDouble = kPlotUnitsPerDegree;

// The preview: the PC's 640x350 graphics screen. Its x scale is
// cos(centre latitude) / kScreenScaleDivisor pixels per MapUnit, its
// degree scale kScreenPixelsPerDegree x cos(centre latitude), and a pixel
// row is kPlotUnitsPerScreenRow plot units of y.
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 350;
inline constexpr double kScreenScaleDivisor = 75.0;
inline constexpr double kScreenPixelsPerDegree = 480.0;
inline constexpr int kPlotUnitsPerScreenRow = 4;

// Every coordinate written to a file or drawn is a signed 16-bit number.
inline constexpr std::int32_t kSmallestCoordinate = std::numeric_limits<std::int16_t>::min();
inline constexpr std::int32_t kLargestCoordinate = std::numeric_limits<std::int16_t>::max();

}  // namespace map2dmf
