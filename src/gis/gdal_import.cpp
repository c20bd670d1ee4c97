#include "gis/gis_import.h"

#ifdef MAP2DMF_HAVE_GDAL

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogr_swq.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "common/grid_units.h"
#include "gis/gdal_session.h"
#include "gis/input_files.h"
#include "gis/pc_characters.h"
#include "mapbuild/map_file_writer.h"
#include "platform/host.h"

namespace map2dmf {
namespace {

// Metres per degree along a great circle of the earth's mean radius
// (6371.0088 km): how a tolerance in metres becomes one in degrees.
constexpr double kMetresPerDegree = 6371008.8 * 3.14159265358979323846 / 180.0;
constexpr std::size_t kLabelBytes = 32;
constexpr std::size_t kShortLabelBytes = 11;
constexpr char kOsmOtherTags[] = "other_tags";
// How far past the edge of the earth a value may lie and count as on it,
// in degrees: rounding errors of world data lie far within it.
constexpr double kEdgeSlack = 1e-9;

struct DestroyTransformation {
  void operator()(OGRCoordinateTransformation* transformation) const {
    OGRCoordinateTransformation::DestroyCT(transformation);
  }
};
using Transformation = std::unique_ptr<OGRCoordinateTransformation, DestroyTransformation>;

struct Input {
  std::string file;
  GDALDatasetUniquePtr dataset;
  std::vector<OGRLayer*> layers;  // those to read, in order
};

// Where a field of the options is found in one layer: its index, or the
// OSM driver's field of further tags that holds it.
struct FieldPlace {
  int index = -1;
  bool inOtherTags = false;
};

struct LayerFields {
  std::optional<FieldPlace> label;
  std::optional<FieldPlace> value;
  std::vector<std::optional<FieldPlace>> colourKeys;  // one per colour rule
  int otherTags = -1;
};

// An outside text as a message shows it.
std::string Shown(ShownText shown, std::string_view text) { return shown ? shown(text) : std::string(text); }

std::string FieldNames(OGRFeatureDefn& definition, ShownText shown) {
  std::string names;
  for (int i = 0; i < definition.GetFieldCount(); ++i) {
    names += (i ? ", " : "") + Shown(shown, definition.GetFieldDefn(i)->GetNameRef());
  }
  return names.empty() ? "none" : names;
}

std::optional<FieldPlace> PlaceOf(OGRFeatureDefn& definition, const std::string& name) {
  const int index = definition.GetFieldIndex(name.c_str());
  if (index >= 0) return FieldPlace{index, false};
  const int otherTags = definition.GetFieldIndex(kOsmOtherTags);
  if (otherTags >= 0) return FieldPlace{otherTags, true};
  return std::nullopt;
}

// A field's value as text; none where the feature lacks it or it is empty.
std::optional<std::string> TextOf(OGRFeature& feature, const std::optional<FieldPlace>& place,
                                  const std::string& name) {
  if (!place || !feature.IsFieldSetAndNotNull(place->index)) return std::nullopt;
  std::string text;
  if (place->inOtherTags) {
    char* value = OGRHStoreGetValue(feature.GetFieldAsString(place->index), name.c_str());
    if (value) text = value;
    CPLFree(value);
  } else {
    text = feature.GetFieldAsString(place->index);
  }
  if (text.empty()) return std::nullopt;
  return text;
}

// A value as it is, in the fewest digits that give it back exactly.
std::string Number(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc() ? std::string(text, end) : std::string("?");
}

// The number a text holds, spaces around it aside; none where it holds
// anything else.
std::optional<double> NumberIn(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  if (end == begin) return std::nullopt;
  while (*end == ' ') ++end;
  if (*end != '\0' || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string FeatureName(const std::string& file, OGRLayer& layer, const OGRFeature& feature, ShownText shown) {
  std::string name = Shown(shown, file) + ": layer \"" + Shown(shown, layer.GetName()) + "\"";
  if (feature.GetFID() != OGRNullFID) name += ", feature " + std::to_string(feature.GetFID());
  return name;
}

// The configuration options given, for this thread and the import's span:
// the values there were before come back after it.
class ConfigScope {
 public:
  explicit ConfigScope(const std::vector<GdalOption>& options) {
    for (const GdalOption& option : options) {
      const char* before = CPLGetThreadLocalConfigOption(option.key.c_str(), nullptr);
      before_.emplace_back(option.key, before ? std::optional<std::string>(before) : std::nullopt);
      CPLSetThreadLocalConfigOption(option.key.c_str(), option.value.c_str());
    }
  }
  ~ConfigScope() {
    for (auto at = before_.rbegin(); at != before_.rend(); ++at) {
      CPLSetThreadLocalConfigOption(at->first.c_str(), at->second ? at->second->c_str() : nullptr);
    }
  }
  ConfigScope(const ConfigScope&) = delete;
  ConfigScope& operator=(const ConfigScope&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> before_;
};

// The OpenStreetMap driver's own node index is the faster one, but stops
// at node ids out of order, as some exports write them; the other takes
// any order. A file the first stops at is read again with the other.
enum class NodeIndex { kDrivers, kAnyOrder };
constexpr char kNodesOutOfOrder[] = "Non increasing node id";
constexpr char kIndexOption[] = "USE_CUSTOM_INDEXING";

struct NodesOutOfOrder {};

class Importer {
 public:
  Importer(const ImportOptions& options, StopToken stop, ShownText showText, NodeIndex nodeIndex,
           const FinishedMap& instead)
      : options_(options),
        stop_(stop),
        instead_(instead),
        shown_(showText),
        nodeIndex_(nodeIndex),
        files_(MakeHostFileSystem()) {
    wgs84_.SetWellKnownGeogCS("WGS84");
    wgs84_.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (options_.box) {
      boxPolygon_ = std::make_unique<OGRPolygon>();
      OGRLinearRing ring;
      const GeoBox& b = *options_.box;
      ring.addPoint(b.west, b.south);
      ring.addPoint(b.east, b.south);
      ring.addPoint(b.east, b.north);
      ring.addPoint(b.west, b.north);
      ring.closeRings();
      boxPolygon_->addRing(&ring);
    }
  }

  ImportReport run() {
    if ((options_.box || options_.simplifyMetres > 0) && !OGRGeometryFactory::haveGEOS()) {
      throw BadInput("--bbox and --simplify need GDAL built with GEOS, which this one is not");
    }
    for (const std::string& file : options_.inputs) inputs_.push_back(open(file));
    refuseOutputAmongInputs();
    selectLayers();
    checkFields();
    MapFileWriter writer(*files_, options_.output);
    writer_ = &writer;
    for (Input& input : inputs_) read(input);
    warnOfWhatNothingMatched();
    writeHeader(writer);
    report_.bytes = writer.finish();
    report_.pointRecords = writer.pointRecordCount();
    if (instead_) {
      instead_(writer.temporaryPath());
    } else {
      checkCoverage(writer.temporaryPath());
      writer.commit();
    }
    report_.warnings.insert(report_.warnings.begin(), session_.warnings().begin(), session_.warnings().end());
    return report_;
  }

 private:
  Input open(const std::string& file) {
    CPLErrorReset();
    CPLStringList openOptions = OpenOptionsFor(file);
    GDALDatasetUniquePtr dataset(GDALDataset::Open(
        file.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, nullptr, openOptions.List()));
    // A signal while GDAL waits in a system call makes that call fail.
    stop_.throwIfStopped();
    if (!dataset) {
      throw BadInput(shown(file) + ": GDAL cannot open it as vector data: " + shown(GdalSession::LastError()));
    }
    return {file, std::move(dataset), {}};
  }

  // The open options given, and for OpenStreetMap files on the second
  // reading the index that takes nodes in any order.
  CPLStringList OpenOptionsFor(const std::string& file) const {
    CPLStringList list;
    for (const GdalOption& option : options_.openOptions) list.SetNameValue(option.key.c_str(), option.value.c_str());
    if (nodeIndex_ == NodeIndex::kAnyOrder && !NodeIndexChosen()) {
      GDALDriverH driver = GDALIdentifyDriverEx(file.c_str(), GDAL_OF_VECTOR, nullptr, nullptr);
      if (driver && EQUAL(GDALGetDriverShortName(driver), "OSM")) list.SetNameValue(kIndexOption, "NO");
    }
    return list;
  }

  // Whether the command line chose the node index, which is then kept.
  bool NodeIndexChosen() const {
    const auto given = [](const std::vector<GdalOption>& options, const char* key) {
      return std::any_of(options.begin(), options.end(),
                         [&](const GdalOption& option) { return EQUAL(option.key.c_str(), key); });
    };
    return given(options_.openOptions, kIndexOption) ||
           CPLGetConfigOption((std::string("OSM_") + kIndexOption).c_str(), nullptr) != nullptr;
  }

  // Before a byte is written: the output is none of the files the
  // datasets are read from, their sidecars and archives included.
  void refuseOutputAmongInputs() {
    const std::optional<FileIdentity> output = files_->identityOf(options_.output);
    if (!output) return;
    for (const Input& input : inputs_) {
      std::vector<std::string> names{input.file};
      char** list = input.dataset->GetFileList();
      for (char** name = list; name && *name; ++name) names.emplace_back(*name);
      CSLDestroy(list);
      for (const std::string& name : names) {
        const std::optional<std::string> host = HostFileOf(*files_, name);
        if (host && files_->identityOf(*host) == output) {
          throw BadInput(shown(options_.output) + " is one of the files that " + shown(input.file) +
                         " is read from, and mapgen never writes over an input, even with --force; give the map "
                         "another name");
        }
      }
    }
  }

  std::string shown(std::string_view text) const { return Shown(shown_, text); }

  void selectLayers() {
    for (Input& input : inputs_) {
      if (options_.layers.empty()) {
        for (int i = 0; i < input.dataset->GetLayerCount(); ++i) input.layers.push_back(input.dataset->GetLayer(i));
        continue;
      }
      for (const std::string& name : options_.layers) {
        if (OGRLayer* layer = input.dataset->GetLayerByName(name.c_str())) input.layers.push_back(layer);
      }
      if (input.layers.empty()) {
        session_.warn(shown(input.file) + " has none of the layers --layer names (" + LayersOf(input) +
                      "), so nothing of it is read");
      }
    }
    for (const std::string& name : options_.layers) {
      const bool found = std::any_of(inputs_.begin(), inputs_.end(), [&](const Input& input) {
        return std::any_of(input.layers.begin(), input.layers.end(),
                           [&](OGRLayer* layer) { return name == layer->GetName(); });
      });
      if (!found) throw BadInput("no layer \"" + shown(name) + "\" in " + LayerList());
    }
  }

  std::string LayerList() const {
    std::string list;
    for (const Input& input : inputs_) {
      list += (list.empty() ? "" : "; ") + shown(input.file) + " (" + LayersOf(input) + ")";
    }
    return list;
  }

  std::string LayersOf(const Input& input) const {
    std::string list = "its layers:";
    for (int i = 0; i < input.dataset->GetLayerCount(); ++i) {
      list += std::string(i ? ", " : " ") + shown(input.dataset->GetLayer(i)->GetName());
    }
    return list;
  }

  // A field the options name must be in at least one layer read; layers
  // without it simply give no label, no value, or no match for the rule.
  void checkFields() {
    std::vector<std::pair<std::string, std::string>> named;  // field, option
    if (options_.labelField) named.emplace_back(*options_.labelField, "--label-field");
    if (options_.valueField) named.emplace_back(*options_.valueField, "--value-field");
    for (const auto& rule : options_.colours.rules()) named.emplace_back(rule.key, "--colour");
    for (const auto& [field, option] : named) {
      bool found = false;
      std::string fields;
      for (const Input& input : inputs_) {
        for (OGRLayer* layer : input.layers) {
          OGRFeatureDefn& definition = *layer->GetLayerDefn();
          found = found || PlaceOf(definition, field).has_value();
          fields += std::string(fields.empty() ? " of " : "; ") + shown(input.file) + " layer \"" +
                    shown(layer->GetName()) + "\": " + FieldNames(definition, shown_);
        }
      }
      if (!found) {
        std::string message = option;
        message.append(": no field \"")
            .append(shown(field))
            .append("\" in the layers read (fields")
            .append(fields)
            .append(")");
        throw BadInput(message);
      }
    }
  }

  // Options that took effect nowhere are said to, as the map shows it
  // only by what it lacks.
  void warnOfWhatNothingMatched() {
    if (options_.labelField && pointsSeen_ == 0) {
      session_.warn("--label-field " + shown(*options_.labelField) +
                    ": the layers read hold no points, so no label comes of it");
    }
    for (std::size_t i = 0; i < ruleMatches_.size(); ++i) {
      if (ruleMatches_[i] > 0) continue;
      const ColourRules::Rule& rule = options_.colours.rules()[i];
      session_.warn("--colour " + shown(rule.key) + "=" + shown(rule.value.value_or("*")) + ":" +
                    std::to_string(rule.colour) + " matches no feature" +
                    (i > 0 ? " (a feature takes the first rule that matches)" : ""));
    }
    if (report_.valuesNotNumbers) {
      session_.warn("--value-field " + shown(*options_.valueField) + ": " + std::to_string(report_.valuesNotNumbers) +
                    " values are text that holds no number; their labels have the value 0");
    }
  }

  LayerFields FieldsOf(OGRLayer& layer) const {
    OGRFeatureDefn& definition = *layer.GetLayerDefn();
    LayerFields fields;
    fields.label = PlaceOf(definition, options_.labelField.value_or("name"));
    if (options_.valueField) fields.value = PlaceOf(definition, *options_.valueField);
    for (const auto& rule : options_.colours.rules()) fields.colourKeys.push_back(PlaceOf(definition, rule.key));
    return fields;
  }

  // The layer's positions in WGS 84 longitude and latitude; none where they
  // are already.
  Transformation TransformationOf(const std::string& file, OGRLayer& layer) {
    const OGRSpatialReference* source = layer.GetSpatialRef();
    if (!source) {
      session_.warn(shown(file) + ": layer \"" + shown(layer.GetName()) +
                    "\" declares no reference system; its positions are taken as WGS 84 longitude and latitude");
      return nullptr;
    }
    if (source->IsSame(&wgs84_)) return nullptr;
    CPLErrorReset();
    Transformation transformation(OGRCreateCoordinateTransformation(source, &wgs84_));
    if (!transformation) {
      throw BadInput(shown(file) + ": layer \"" + shown(layer.GetName()) +
                     "\": no transformation from its reference system to WGS 84: " + shown(GdalSession::LastError()));
    }
    return transformation;
  }

  struct LayerReading {
    const std::string* file;
    OGRLayer* layer;
    LayerFields fields;
    Transformation transformation;
    std::int64_t features = 0;  // as GDAL gave them
  };

  LayerReading Prepare(const std::string& file, OGRLayer& layer) {
    LayerReading reading{&file, &layer, FieldsOf(layer), TransformationOf(file, layer)};
    // Only a filter in the layer's own positions can be handed to GDAL.
    if (options_.box && !reading.transformation && layer.GetSpatialRef()) {
      const GeoBox& b = *options_.box;
      layer.SetSpatialFilterRect(b.west, b.south, b.east, b.north);
    }
    return reading;
  }

  void read(Input& input) {
    // Drivers that hand out features of all layers in the order of the file
    // (OpenStreetMap's) are read that way: layer by layer they would hold
    // the others' features in memory.
    if (input.dataset->TestCapability(ODsCRandomLayerRead)) return readInterleaved(input);
    for (OGRLayer* layer : input.layers) {
      LayerReading reading = Prepare(input.file, *layer);
      session_.hold(true);
      layer->ResetReading();
      while (OGRFeatureUniquePtr feature{layer->GetNextFeature()}) {
        tellHeld(&reading, feature.get(), shown(input.file));
        add(reading, *feature);
        tellHeld(&reading, feature.get(), shown(input.file));  // what clipping or simplifying it gave
      }
      session_.hold(false);
      tellHeld(&reading, nullptr, shown(input.file));
      warnOfEmptyLayer(reading);
    }
  }

  void readInterleaved(Input& input) {
    std::vector<LayerReading> readings;
    for (OGRLayer* layer : input.layers) readings.push_back(Prepare(input.file, *layer));
    session_.hold(true);
    input.dataset->ResetReading();
    OGRLayer* layer = nullptr;
    LayerReading* last = nullptr;
    while (OGRFeatureUniquePtr feature{input.dataset->GetNextFeature(&layer, nullptr, nullptr, nullptr)}) {
      const auto reading = std::find_if(readings.begin(), readings.end(),
                                        [&](const LayerReading& candidate) { return candidate.layer == layer; });
      if (reading == readings.end()) {
        session_.takeHeld();  // of a layer not read
        continue;
      }
      last = &*reading;
      tellHeld(last, feature.get(), shown(input.file));
      add(*reading, *feature);
      tellHeld(last, feature.get(), shown(input.file));
    }
    session_.hold(false);
    tellHeld(last, nullptr, shown(input.file));
    for (const LayerReading& reading : readings) warnOfEmptyLayer(reading);
  }

  // What GDAL said while it read a feature is told with that feature
  // named: it went on reading, so a failure of its there is no more than a
  // warning. Said at the end of a layer, a failure ends the import, as
  // nothing tells what GDAL left unread.
  void tellHeld(const LayerReading* reading, const OGRFeature* feature, const std::string& file) {
    const GdalSession::Held held = session_.takeHeld();
    if (held.messages.empty()) return;
    // The driver stops there, whatever it still hands out.
    for (const std::string& message : held.messages) {
      if (message.find(kNodesOutOfOrder) == std::string::npos) continue;
      if (nodeIndex_ == NodeIndex::kDrivers && !NodeIndexChosen()) throw NodesOutOfOrder{};
      throw BadInput(file + ": GDAL cannot read it: " + shown(message));
    }
    std::string where = file;
    if (reading) {
      where = feature ? FeatureName(*reading->file, *reading->layer, *feature, shown_)
                      : file + ": layer \"" + shown(reading->layer->GetName()) + "\"";
    }
    if (!feature && held.failed) {
      throw BadInput(where + ": GDAL cannot read it" + (reading && reading->features ? " to the end" : "") + ": " +
                     shown(held.messages.back()));
    }
    for (const std::string& message : held.messages) session_.warn(where + ": GDAL: " + shown(message));
  }

  // A layer named by --layer that gives nothing is said to.
  void warnOfEmptyLayer(const LayerReading& reading) {
    if (reading.features > 0 || options_.layers.empty()) return;
    session_.warn(shown(*reading.file) + ": layer \"" + shown(reading.layer->GetName()) + "\" gives no feature" +
                  (options_.box ? " within --bbox" : "") + ", so nothing of it is in the map");
  }

  // The stop ends the import at the next feature, through Interrupted: the
  // map writer then removes what it had written.
  void add(LayerReading& reading, OGRFeature& feature) {
    stop_.throwIfStopped();
    ++reading.features;
    std::unique_ptr<OGRGeometry> geometry(feature.StealGeometry());
    if (!geometry) return;
    current_ = {&reading, &feature};
    if (geometry->IsEmpty()) {
      if (IsPointOffNumbers(*geometry)) refuseNotANumber(*geometry->toPoint());
      return;
    }
    geometry->flattenTo2D();
    if (geometry->hasCurveGeometry()) geometry.reset(geometry->getLinearGeometry());
    if (reading.transformation) {
      CPLErrorReset();
      if (geometry->transform(reading.transformation.get()) != OGRERR_NONE) {
        throw BadInput(FeatureName(*reading.file, *reading.layer, feature, shown_) +
                       ": cannot transform to WGS 84: " + shown(GdalSession::LastError()));
      }
    }
    SnapToEdges(*geometry);
    const std::optional<std::size_t> rule = options_.colours.ruleFor([&](std::size_t index) {
      return TextOf(feature, reading.fields.colourKeys[index], options_.colours.rules()[index].key);
    });
    if (rule) ++ruleMatches_[*rule];
    const std::uint8_t colour = rule ? options_.colours.rules()[*rule].colour : options_.colours.defaultColour();
    addGeometry(*geometry, colour, reading, feature);
  }

  // World data as shipped lies a rounding error past the edges at times:
  // within kEdgeSlack of one, a value is taken as on it. A value that is
  // not a number is refused here, as no box can leave it out.
  void SnapToEdges(OGRGeometry& geometry) const {
    switch (wkbFlatten(geometry.getGeometryType())) {
      case wkbPoint: {
        OGRPoint& point = *geometry.toPoint();
        if (!std::isfinite(point.getX()) || !std::isfinite(point.getY())) refuseNotANumber(point);
        point.setX(Snapped(point.getX(), 180));
        point.setY(Snapped(point.getY(), 90));
        return;
      }
      case wkbLineString:
      case wkbLinearRing: {
        OGRLineString& line = *geometry.toLineString();
        for (int i = 0; i < line.getNumPoints(); ++i) {
          const double x = line.getX(i), y = line.getY(i);
          if (!std::isfinite(x) || !std::isfinite(y)) refuseNotANumber(OGRPoint(x, y));
          const double snappedX = Snapped(x, 180), snappedY = Snapped(y, 90);
          if (snappedX != x || snappedY != y) line.setPoint(i, snappedX, snappedY);
        }
        return;
      }
      case wkbPolygon:
        for (OGRCurve* ring : *geometry.toPolygon()) SnapToEdges(*ring);
        return;
      case wkbMultiPoint:
      case wkbMultiLineString:
      case wkbMultiPolygon:
      case wkbGeometryCollection:
        for (OGRGeometry* part : *geometry.toGeometryCollection()) SnapToEdges(*part);
        return;
      default: return;
    }
  }

  static double Snapped(double value, double edge) {
    if (value > edge && value - edge <= kEdgeSlack) return edge;
    if (value < -edge && -edge - value <= kEdgeSlack) return -edge;
    return value;
  }

  static bool IsPointOffNumbers(const OGRGeometry& geometry) {
    if (wkbFlatten(geometry.getGeometryType()) != wkbPoint) return false;
    const OGRPoint& point = *geometry.toPoint();
    return std::isnan(point.getX()) || std::isnan(point.getY());
  }

  std::string currentFeature() const {
    return FeatureName(*current_.reading->file, *current_.reading->layer, *current_.feature, shown_);
  }

  [[noreturn]] void refuseNotANumber(const OGRPoint& point) const {
    throw BadInput(currentFeature() + ": a position that is not a number (longitude " + Number(point.getX()) +
                   ", latitude " + Number(point.getY()) + ")");
  }

  // What is kept (inside --bbox, where one is given) must lie on the earth;
  // the first value off it is named as it is.
  void checkOnEarth(double longitude, double latitude) const {
    if (longitude >= -180 && longitude <= 180 && latitude >= -90 && latitude <= 90) return;
    const bool longitudeOff = !(longitude >= -180 && longitude <= 180);
    const std::string value = longitudeOff ? "longitude " + Number(longitude) : "latitude " + Number(latitude);
    throw BadInput(currentFeature() + ": " + value + " lies off the earth in WGS 84 (" +
                   (longitudeOff ? "longitudes run from -180 to 180" : "latitudes run from -90 to 90") +
                   "); does the layer declare its reference system rightly? --bbox leaves out what lies outside "
                   "the box");
  }

  void addGeometry(const OGRGeometry& geometry, std::uint8_t colour, const LayerReading& reading, OGRFeature& feature) {
    switch (wkbFlatten(geometry.getGeometryType())) {
      case wkbPoint: return addLabel(*geometry.toPoint(), reading, feature);
      case wkbLineString: return addLine(*geometry.toLineString(), colour);
      case wkbLinearRing: return addRing(*geometry.toLineString(), colour);
      case wkbPolygon:
        for (const OGRCurve* ring : *geometry.toPolygon()) addRing(*ring->toLineString(), colour);
        return;
      case wkbMultiPoint:
      case wkbMultiLineString:
      case wkbMultiPolygon:
      case wkbGeometryCollection:
        for (const OGRGeometry* part : *geometry.toGeometryCollection()) {
          addGeometry(*part, colour, reading, feature);
        }
        return;
      default: ++report_.skippedGeometries[OGRGeometryTypeToName(geometry.getGeometryType())];
    }
  }

  // A ring as a line string of its own (GEOS takes a ring only inside a
  // polygon). One the box cuts is started at a vertex outside the box, so
  // that the part inside comes out whole rather than split where the ring
  // closes.
  void addRing(const OGRLineString& ring, std::uint8_t colour) {
    OGRLineString line;  // of its own type, not a ring's
    line.addSubLineString(&ring);
    const int count = line.getNumPoints();
    if (!options_.box || count < 4 || !line.get_IsClosed()) return addLine(line, colour);
    int start = 0;
    while (start < count && inBox(line.getX(start), line.getY(start))) ++start;
    if (start == 0 || start == count) return addLine(line, colour);
    OGRLineString rotated;
    for (int i = 0; i < count - 1; ++i) {
      const int from = (start + i) % (count - 1);
      rotated.addPoint(line.getX(from), line.getY(from));
    }
    rotated.addPoint(line.getX(start), line.getY(start));
    addLine(rotated, colour);
  }

  bool inBox(double longitude, double latitude) const {
    const GeoBox& b = *options_.box;
    return longitude >= b.west && longitude <= b.east && latitude >= b.south && latitude <= b.north;
  }

  void addLine(const OGRLineString& line, std::uint8_t colour) {
    std::unique_ptr<OGRGeometry> simplified;
    const OGRLineString* kept = &line;
    if (options_.simplifyMetres > 0) {
      simplified = Simplified(line);
      if (!simplified || wkbFlatten(simplified->getGeometryType()) != wkbLineString) return;
      kept = simplified->toLineString();
    }
    if (!boxPolygon_) return writeLine(*kept, colour);
    OGREnvelope envelope;
    kept->getEnvelope(&envelope);
    const GeoBox& b = *options_.box;
    if (envelope.MinX >= b.west && envelope.MaxX <= b.east && envelope.MinY >= b.south && envelope.MaxY <= b.north) {
      return writeLine(*kept, colour);
    }
    if (envelope.MaxX < b.west || envelope.MinX > b.east || envelope.MaxY < b.south || envelope.MinY > b.north) return;
    CPLErrorReset();
    const std::unique_ptr<OGRGeometry> clipped(kept->Intersection(boxPolygon_.get()));
    if (!clipped) throw Failure("GEOS cannot clip a line to the box: " + shown(GdalSession::LastError()));
    writeLines(*clipped, colour);
  }

  // What clipping leaves of a line: lines, and points where it only
  // touches the box, which are dropped.
  void writeLines(const OGRGeometry& geometry, std::uint8_t colour) {
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    if (type == wkbLineString) return writeLine(*geometry.toLineString(), colour);
    if (type == wkbMultiLineString || type == wkbGeometryCollection) {
      for (const OGRGeometry* part : *geometry.toGeometryCollection()) writeLines(*part, colour);
    }
  }

  // Douglas-Peucker through GEOS, with longitudes shrunk by the cosine of
  // the line's middle latitude so that the tolerance is the same distance
  // in every direction.
  std::unique_ptr<OGRGeometry> Simplified(const OGRLineString& line) const {
    OGREnvelope envelope;
    line.getEnvelope(&envelope);
    const double scale = std::cos((envelope.MinY + envelope.MaxY) / 2 * 3.14159265358979323846 / 180.0);
    if (scale <= 1e-9) return std::unique_ptr<OGRGeometry>(line.clone());
    OGRLineString scaled(line);
    for (int i = 0; i < scaled.getNumPoints(); ++i) scaled.setPoint(i, scaled.getX(i) * scale, scaled.getY(i));
    CPLErrorReset();
    std::unique_ptr<OGRGeometry> simplified(scaled.Simplify(options_.simplifyMetres / kMetresPerDegree));
    if (!simplified) throw Failure("GEOS cannot simplify a line: " + shown(GdalSession::LastError()));
    if (wkbFlatten(simplified->getGeometryType()) == wkbLineString) {
      OGRLineString* result = simplified->toLineString();
      for (int i = 0; i < result->getNumPoints(); ++i) result->setPoint(i, result->getX(i) / scale, result->getY(i));
    }
    return simplified;
  }

  void writeLine(const OGRLineString& line, std::uint8_t colour) {
    points_.clear();
    // Clipping at a box's edge on the earth's may land a rounding error past it.
    for (int i = 0; i < line.getNumPoints(); ++i) checkOnEarth(Snapped(line.getX(i), 180), Snapped(line.getY(i), 90));
    for (int i = 0; i < line.getNumPoints(); ++i) {
      const MapPoint point{MapUnitsOfLongitude(Snapped(line.getX(i), 180)),
                           MapUnitsOfLatitude(Snapped(line.getY(i), 90))};
      // Vertices closer than the map's unit become one.
      if (points_.empty() || point.x != points_.back().x || point.y != points_.back().y) points_.push_back(point);
    }
    if (points_.size() < 2) {
      ++report_.degenerateLines;
      return;
    }
    writer_->polyline(colour, points_);
    ++report_.polylines;
    for (const MapPoint& point : points_) extend(point);
  }

  void addLabel(const OGRPoint& point, const LayerReading& reading, OGRFeature& feature) {
    if (point.IsEmpty()) return;
    ++pointsSeen_;
    if (options_.box && !inBox(point.getX(), point.getY())) return;
    checkOnEarth(point.getX(), point.getY());
    const std::optional<std::string> text = TextOf(feature, reading.fields.label, options_.labelField.value_or("name"));
    if (!text) {
      ++report_.unnamedPoints;
      return;
    }
    const MapPoint at{MapUnitsOfLongitude(point.getX()), MapUnitsOfLatitude(point.getY())};
    std::string bytes = ToPcCharacters(*text);
    const std::size_t width = options_.labels == LabelKind::kCounted ? kLabelBytes : kShortLabelBytes;
    if (bytes.size() > width) {
      ++report_.textsCut;
      bytes.resize(width);
    }
    if (options_.labels == LabelKind::kShort) {
      writer_->shortLabel(at.x, at.y, bytes);
      ++report_.shortLabels;
    } else {
      if (report_.labels >= MapFileWriter::kMostCountedLabels) {
        throw BadInput(FeatureName(*reading.file, *reading.layer, feature, shown_) + ": more than " +
                       std::to_string(MapFileWriter::kMostCountedLabels) +
                       " counted labels, which is all a map holds; --short-labels has no limit");
      }
      writer_->label(at.x, at.y, valueOf(feature, reading.fields), bytes);
      ++report_.labels;
    }
    extend(at);
  }

  std::uint16_t valueOf(OGRFeature& feature, const LayerFields& fields) {
    if (!fields.value || !feature.IsFieldSetAndNotNull(fields.value->index)) return 0;
    double value = 0;
    const OGRFieldType type = feature.GetFieldDefnRef(fields.value->index)->GetType();
    if (fields.value->inOtherTags || type == OFTString) {
      const std::optional<std::string> text = TextOf(feature, fields.value, *options_.valueField);
      const std::optional<double> number = text ? NumberIn(*text) : std::nullopt;
      if (text && !number) ++report_.valuesNotNumbers;
      value = number.value_or(0);
    } else {
      value = feature.GetFieldAsDouble(fields.value->index);
    }
    const double rounded = std::round(value);
    if (!(rounded >= 0 && rounded <= 65535)) {
      ++report_.valuesClamped;
      return rounded > 0 ? 65535 : 0;
    }
    return static_cast<std::uint16_t>(rounded);
  }

  void extend(const MapPoint& point) {
    if (!extent_) {
      extent_ = Extent{point.x, point.x, point.y, point.y};
      return;
    }
    extent_->west = std::min(extent_->west, point.x);
    extent_->east = std::max(extent_->east, point.x);
    extent_->north = std::min(extent_->north, point.y);
    extent_->south = std::max(extent_->south, point.y);
  }

  void writeHeader(MapFileWriter& writer) {
    const std::filesystem::path output(options_.output);
    std::string fileName = output.filename().string();
    std::transform(fileName.begin(), fileName.end(), fileName.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    writer.mapType("VECT");
    writer.mapVersion("1.00");
    writer.fileName(fileName);
    writer.mapName(ToPcCharacters(options_.mapName.empty() ? output.stem().string() : options_.mapName));
    writer.mapMaker(ToPcCharacters(options_.mapMaker));
    Extent edges;
    if (options_.box) {
      const GeoBox& b = *options_.box;
      edges = {MapUnitsOfLongitude(b.west), MapUnitsOfLongitude(b.east), MapUnitsOfLatitude(b.north),
               MapUnitsOfLatitude(b.south)};
    } else if (extent_) {
      edges = *extent_;
    }
    if (!extent_) session_.warn("nothing was imported: the map holds no line and no label");
    writer.edges(edges.west, edges.east, edges.north, edges.south);
    report_.corners = {edges.west / kMapUnitsPerDegreeAsDouble - 180.0, 90.0 - edges.south / kMapUnitsPerDegreeAsDouble,
                       edges.east / kMapUnitsPerDegreeAsDouble - 180.0,
                       90.0 - edges.north / kMapUnitsPerDegreeAsDouble};
  }

  void checkCoverage(const std::string& path) {
    try {
      const std::unique_ptr<FileSystem> files = MakeHostFileSystem();
      report_.coverage = CheckTileCoverage(*files, path);
      report_.coverageKnown = true;
    } catch (const Failure& failure) {
      if (failure.message() != "Overflow") throw;
      session_.warn("the map's tile grid reaches a pole: converting it will end with \"Overflow\"");
    }
  }

  struct Extent {
    std::int32_t west = 0, east = 0, north = 0, south = 0;
  };

  const ImportOptions& options_;
  StopToken stop_;
  const FinishedMap& instead_;
  ShownText shown_;
  NodeIndex nodeIndex_;
  std::unique_ptr<FileSystem> files_;
  GdalSession session_;
  ConfigScope config_{options_.gdalConfig};  // after the drivers are registered
  OGRSpatialReference wgs84_;
  std::unique_ptr<OGRPolygon> boxPolygon_;
  std::vector<Input> inputs_;
  MapFileWriter* writer_ = nullptr;
  std::vector<MapPoint> points_;  // the line in hand
  struct Current {
    const LayerReading* reading = nullptr;
    const OGRFeature* feature = nullptr;
  } current_;  // the feature in hand
  std::vector<std::int64_t> ruleMatches_ = std::vector<std::int64_t>(options_.colours.rules().size());
  std::int64_t pointsSeen_ = 0;
  std::optional<Extent> extent_;
  ImportReport report_;
};

}  // namespace

ImportReport ImportGisMap(const ImportOptions& options, StopToken stop, ShownText shown, const FinishedMap& instead) {
  try {
    return Importer(options, stop, shown, NodeIndex::kDrivers, instead).run();
  } catch (const NodesOutOfOrder&) {
    // The first run's map is gone with it: read again from the start.
    return Importer(options, stop, shown, NodeIndex::kAnyOrder, instead).run();
  }
}

}  // namespace map2dmf

#endif
