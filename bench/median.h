#pragma once
// The median of a timing program's paired ratios. On a shared machine the
// load comes and goes within a run: a measurement and its baseline taken
// one right after the other meet about the same load, and the middle of
// their ratios moves less with a moment of load than the ratio of the two
// best times does.

#include <algorithm>
#include <vector>

namespace map2dmf {

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace map2dmf
