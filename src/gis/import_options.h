#pragma once
// What an import of GIS vector data into a winAPRS map is asked to do: the
// inputs and their layers, the box to clip to, the colours by attribute,
// where labels come from, and the map's header texts; and the rules for
// reading the two options that have a syntax of their own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"

namespace map2dmf {

// Input the import cannot take: a file GDAL cannot open, a layer or field
// that is not there, a position off the earth, an option it cannot read.
// Nothing has been written when it is raised.
class BadInput : public Failure {
 public:
  explicit BadInput(const std::string& message, SourcePlace where = SourcePlace::current()) : Failure(message, where) {}
  BadInput(const std::string& message, std::uint16_t segment, std::uint16_t offset)
      : Failure(message, segment, offset) {}
};

// Degrees as GIS tools give them: longitude positive east.
struct GeoBox {
  double west = 0;
  double south = 0;
  double east = 0;
  double north = 0;

  bool operator==(const GeoBox&) const = default;
};

// "WEST,SOUTH,EAST,NORTH", each on the earth, west below east and south
// below north (a box across the 180th meridian is not one box in map
// units).
GeoBox ParseGeoBox(std::string_view text);

// Colours by attribute, "key=value:N,key=*:N,...": the first rule whose key
// the feature has with that value (with "*", any value that is not empty)
// gives the colour, 0 to 15; a feature no rule takes gets the default.
class ColourRules {
 public:
  struct Rule {
    std::string key;
    std::optional<std::string> value;  // none for "*"
    std::uint8_t colour = 0;
  };

  static constexpr std::uint8_t kDefaultColour = 15;

  static ColourRules Parse(std::string_view text);

  void add(const ColourRules& more);
  void setDefault(std::uint8_t colour) { defaultColour_ = colour; }
  std::uint8_t defaultColour() const { return defaultColour_; }
  const std::vector<Rule>& rules() const { return rules_; }

  // lookup(i) gives the value of rule i's key as text, or none where the
  // feature has no such field or it is empty.
  template <typename Lookup>
  std::uint8_t colourFor(const Lookup& lookup) const {
    const std::optional<std::size_t> rule = ruleFor(lookup);
    return rule ? rules_[*rule].colour : defaultColour_;
  }

  // The rule that gives the colour; none where the default does.
  template <typename Lookup>
  std::optional<std::size_t> ruleFor(const Lookup& lookup) const {
    for (std::size_t i = 0; i < rules_.size(); ++i) {
      const std::optional<std::string> value = lookup(i);
      if (value && (!rules_[i].value || *rules_[i].value == *value)) return i;
    }
    return std::nullopt;
  }

 private:
  std::vector<Rule> rules_;
  std::uint8_t defaultColour_ = kDefaultColour;
};

// A colour number 0 to 15, from an option.
std::uint8_t ParseColour(std::string_view text, std::string_view what);

// A GDAL option from the command line, KEY and VALUE: a configuration
// option (--config) or an open option of the inputs' drivers (-oo).
struct GdalOption {
  std::string key;
  std::string value;

  bool operator==(const GdalOption&) const = default;
};

// "KEY=VALUE", as -oo takes it.
GdalOption ParseOpenOption(std::string_view text);

// A configuration option as --config takes it. Options that make GDAL load
// code from a path are refused: --config sets how GDAL reads, nothing more.
GdalOption CheckedConfigOption(std::string_view key, std::string_view value);

enum class LabelKind {
  kCounted,  // 32 characters and a value
  kShort,    // 11 characters, no value, no limit on their number
};

struct ImportOptions {
  std::vector<std::string> inputs;
  std::string output;
  std::vector<std::string> layers;  // all of each input's layers when empty
  std::optional<GeoBox> box;
  ColourRules colours;
  // The attribute that names a point's label; "name" where the data has it
  // unless another is given.
  std::optional<std::string> labelField;
  std::optional<std::string> valueField;  // a counted label's value; 0 without
  LabelKind labels = LabelKind::kCounted;
  double simplifyMetres = 0;  // 0 keeps every vertex
  std::string mapName;        // the output's name without its extension when empty
  std::string mapMaker = "mapgen";
  std::vector<GdalOption> gdalConfig;   // set for the import's span only
  std::vector<GdalOption> openOptions;  // handed to every input's driver
};

// Degrees (longitude east) to MapUnits, rounded once, halves away from
// zero: x = (180 + longitude) x kMapUnitsPerDegree from 180 W,
// y = (90 - latitude) x kMapUnitsPerDegree from 90 N.
std::int32_t MapUnitsOfLongitude(double eastLongitude);
std::int32_t MapUnitsOfLatitude(double latitude);

}  // namespace map2dmf
