// mapgen: builds a winAPRS map file from a plain text description, so that
// a person can make a small map to try the converter on. Run it with
// --help for the description language.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/exit_status.h"
#include "common/failure.h"
#include "common/grid_units.h"
#include "common/share_text.h"
#include "common/version.h"
#include "gis/gis_available.h"
#include "mapbuild/map_builder.h"
#include "mapgen_import.h"
#include "mapgen_output.h"
#include "mapgen_split.h"
#include "platform/ending_signals.h"
#include "platform/file_system.h"
#include "platform/host.h"

namespace map2dmf {
namespace {

// The help in two parts around the number of map units in a degree.
constexpr const char* kHelpUpToUnits = R"(Usage: mapgen [--force] DESCRIPTION OUTPUT
       mapgen import [OPTION]... INPUT... OUTPUT.MAP
       mapgen split [-o DIR] [--png DIR] [--force] MAP...
       mapgen --help | --version

Builds a winAPRS map file (big-endian, 256-byte header, 10-byte point
records, 44-byte label records) from the text file DESCRIPTION ("-" reads
standard input) and writes it to OUTPUT. An existing OUTPUT is replaced
only once the new map has been written in full, and only if it is a
regular file that is a winAPRS map (any regular file with --force). "mapgen import" builds
the map from GIS vector files instead: "mapgen import --help" tells how. "mapgen split" cuts
whole maps into maps whose tiles hold all of them ("mapgen split --help").

The description has one statement per line; "#" starts a comment outside
quotes; blank lines are ignored. Positions are LAT,LON in degrees, latitude
positive north, longitude positive WEST (123.5 is 123.5 W, -10 is 10 E);
they become map units of 1/)";
// Starts in mid-sentence because Run prints the number of units just before it. The text widths
// and number ranges told here stand again as plain numbers in Description's methods, so a change
// to either has to be made in both. In a raw string a backslash stays a backslash, and a closing
// parenthesis directly before a quote would end the text.
constexpr const char* kHelpFromUnits = R"( degree, rounded to the nearest unit.

  header [name="..."] [type="..."] [version="..."] [file="..."] [maker="..."]
         [north=DEG] [south=DEG] [west=DEG] [east=DEG]
         [northY=N] [southY=N] [westX=N] [eastX=N]
      The header. Texts are copied byte for byte and padded with zero bytes
      to their fields: type 4, version 4, file 32, name 32, maker 8 bytes.
      Edges are in degrees, or in map units with the Y/X names. The tile
      grid is laid from the north and west edges. A later header statement
      changes only the fields it names.

  line colour=C LAT,LON LAT,LON ...
      A polyline: its first point gets the code 255, every further point the
      code C (0-255; the low four bits of the second point's code are the
      polyline's colour, 0-15 of the PC palette).

  point code=C x=N y=N
      One raw point record in map units (code 0-255, x and y 32-bit).

  label LAT,LON value=V text="..."
      A counted label: V is 0-65535, the text at most 32 bytes.

  short LAT,LON "NAME"
      A trailing short label: the name at most 11 bytes.

  counts [points=N] [labels=N]
      Makes the header lie: the point count, and the whole 32-bit label
      field at offset 112 (its low 16 bits are the label count). By default
      they count the records given.

  trailing "BYTES"
      Raw bytes after the short labels, for a file that ends inside a
      record.

In quoted texts \" is a quote, \\ a backslash and \xHH any byte (\x00 for a
zero byte). Records of each kind are written in the order given: the point
records, then the counted labels, then the short labels, then the trailing
bytes.

Example:
  header name="Puget Sound" type="WAPR" north=49 west=125 south=47 east=121
  line colour=3 48.9,124.9 48.5,124.2 48.1,123.4
  line colour=9 47.6,122.3 47.2,122.5
  label 47.61,122.33 value=12 text="Seattle"
  short 48.75,122.47 "BELLINGHAM"
)";

// Thrown by the parsing helpers with only the reason, as none of them knows where in the input it
// is; Parse catches it and puts the input's name and line number in front. It doesn't derive from
// std::exception, so a handler has to name this type.
class LineError {
 public:
  explicit LineError(std::string message) : message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

struct Word {
  std::string key;  // empty for a word without "="
  std::string value;
  // Tells "header" in quotes from header without them, and lets short and trailing insist on a
  // quoted text.
  bool quoted = false;
};

// The value 0-15 of a hexadecimal digit in either case, or -1 for any other character, which
// ReadQuoted takes as a bad escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The carriage return counts as space because std::getline removes only the line feed; a
// description with CR LF line ends would otherwise carry it into the last word of each line.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads a quoted text starting at line[at] == '"'; leaves at past its end.
std::string ReadQuoted(std::string_view line, std::size_t& at) {
  std::string text;
  ++at;
  while (at < line.size() && line[at] != '"') {
    char c = line[at++];
    if (c == '\\') {
      // A backslash as the last character leaves at on the end of the line, so the check after the
      // loop reports the text as unterminated.
      if (at >= line.size()) break;
      const char escaped = line[at++];
      if (escaped == 'x') {
        // Both digits are looked at before at moves, each with its own bounds check, so \x4 at the
        // end of a line is refused without reading past it.
        const int high = at < line.size() ? HexDigit(line[at]) : -1;
        const int low = at + 1 < line.size() ? HexDigit(line[at + 1]) : -1;
        if (high < 0 || low < 0) throw LineError("\\x needs two hexadecimal digits");
        // For \x41 this is 4 * 16 + 1 = 65, the letter A. With \x00 a zero byte goes into the
        // text, which std::string holds like any other.
        c = static_cast<char>(high * 16 + low);
        at += 2;
      } else if (escaped == '"' || escaped == '\\') {
        c = escaped;
      } else {
        throw LineError(std::string("unknown escape \\") + escaped);
      }
    }
    text += c;
  }
  // The loop stops either on the closing quote or at the end of the line; only the second is an
  // error. A quoted text can't run on to the next line, since Parse hands over one line at a time.
  if (at >= line.size()) throw LineError("unterminated quoted text");
  ++at;  // the closing quote
  return text;
}

// Reads up to a space, a quote, a "#" or the end, and leaves at on the character that stopped it.
// With stopAtEquals it reads the part before "=", without it the value, which may then hold
// further "=" signs. The result is empty if the first character already stops it, as with name=
// and nothing after.
std::string ReadBare(std::string_view line, std::size_t& at, bool stopAtEquals) {
  const std::size_t start = at;
  while (at < line.size() && !IsSpace(line[at]) && line[at] != '"' && line[at] != '#' &&
         !(stopAtEquals && line[at] == '=')) {
    ++at;
  }
  return std::string(line.substr(start, at - start));
}

// Cuts one line into words; a blank line or one with only a comment gives an empty list. For line
// colour=3 48.9,124.9 it returns three words, the second with the key "colour". A syntax error
// throws LineError, and the words read so far are dropped.
std::vector<Word> SplitWords(std::string_view line) {
  std::vector<Word> words;
  std::size_t at = 0;
  for (;;) {
    while (at < line.size() && IsSpace(line[at])) ++at;
    // "#" begins a comment here, and it also ends a bare word, so 12#note is the word 12 and a
    // comment. Inside quotes ReadQuoted consumes it as text.
    if (at >= line.size() || line[at] == '#') return words;
    Word word;
    if (line[at] == '"') {
      word.value = ReadQuoted(line, at);
      word.quoted = true;
    } else {
      word.value = ReadBare(line, at, true);
      if (at < line.size() && line[at] == '=') {
        // An empty name has to be refused because an empty key means a word without "=".
        if (word.value.empty()) throw LineError("\"=\" without a name before it");
        // What was read as a value turns out to be the key; moving it out is fine because both
        // branches below assign value anew.
        word.key = std::move(word.value);
        ++at;
        if (at < line.size() && line[at] == '"') {
          word.value = ReadQuoted(line, at);
          word.quoted = true;
        } else {
          word.value = ReadBare(line, at, false);
        }
      }
    }
    // Words must be separated by space, so "a"b and ab"c" are errors instead of being read as two
    // words or joined into one.
    if (at < line.size() && !IsSpace(line[at]) && line[at] != '#') {
      throw LineError("unexpected character '" + std::string(1, line[at]) + "'");
    }
    words.push_back(std::move(word));
  }
}

// Reads as 64-bit first and checks the range before narrowing, so the cast loses nothing as long
// as low and high lie within T. 256 for a colour is thus an error and doesn't wrap round to 0.
template <typename T>
T ParseInteger(const std::string& text, const std::string& what, std::int64_t low, std::int64_t high) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end pointer must reach the end of the text, otherwise 12x would pass as 12. An empty text,
  // a leading "+" and a number too long for 64 bits are refused as well.
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    throw LineError(what + " must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                    ", not \"" + text + "\"");
  }
  return static_cast<T>(value);
}

std::int32_t ParseInt32(const std::string& text, const std::string& what) {
  return ParseInteger<std::int32_t>(text, what, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max());
}

// Takes what std::from_chars takes, so 1e2 is 100 degrees, and the decimal sign is a point
// whatever the locale.
double ParseDegrees(const std::string& text, const std::string& what) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // std::from_chars also reads "inf" and "nan" as numbers; the check for a finite value keeps them
  // out of the conversion to map units.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    throw LineError(what + " must be a number of degrees, not \"" + text + "\"");
  }
  return value;
}

// Degrees to map units, refusing what does not fit in 32 bits.
void CheckFits(double origin, double degrees, const std::string& what) {
  // Units are counted from the origin against the sign of the degrees: 123.5 west is 180 - 123.5 =
  // 56.5 degrees from it, and -10, which is 10 east, is 190.
  const double units = (origin - degrees) * kMapUnitsPerDegreeAsDouble;
  // The limits lie half a unit outside the 32-bit range, as rounding to the nearest unit still
  // brings such values inside. Written as a negated "within" test, so that a value that is not a
  // number would be refused too.
  if (!(units > -2147483648.5 && units < 2147483647.5)) throw LineError(what + " is too far off the earth");
}

// The check has to come before MapUnitsY, so that only a value known to fit is converted to 32
// bits. The origin 90 is the north pole, so units grow southward.
std::int32_t LatitudeUnits(const std::string& text) {
  const double degrees = ParseDegrees(text, "latitude");
  CheckFits(90.0, degrees, "latitude " + text);
  return MapUnitsY(degrees);
}

// The counterpart of LatitudeUnits, with the origin at 180 degrees west, so units grow eastward.
std::int32_t LongitudeUnits(const std::string& text) {
  const double degrees = ParseDegrees(text, "longitude");
  CheckFits(180.0, degrees, "longitude " + text);
  return MapUnitsX(degrees);
}

// Splits the word at its first comma. A second comma ends up in the longitude and fails there, and
// a space after the comma makes two words, the first of which has an empty longitude and is
// refused.
MapPoint ParsePosition(const Word& word) {
  const auto comma = word.value.find(',');
  if (!word.key.empty() || word.quoted || comma == std::string::npos) {
    throw LineError("expected a position LAT,LON, not \"" + (word.key.empty() ? "" : word.key + "=") + word.value +
                    "\"");
  }
  // The description gives latitude first, but MapPoint takes x first, so the halves change places:
  // 48.9,124.9 gives x from 124.9 and y from 48.9. If both are bad, the longitude is the one
  // reported.
  return {LongitudeUnits(word.value.substr(comma + 1)), LatitudeUnits(word.value.substr(0, comma))};
}

// The limit is in bytes after the escapes are resolved: \x41 counts as one, a UTF-8 letter of two
// bytes as two. A text that fills the width exactly is accepted.
std::string CheckedText(const Word& word, std::size_t width) {
  if (word.value.size() > width) {
    throw LineError("\"" + word.value + "\" is longer than " + std::to_string(width) + " bytes");
  }
  return word.value;
}

// The key=value words of a statement, each allowed once.
class Options {
 public:
  // Sorts the words from index from on, so callers pass 1 to skip the statement's name. Words with
  // a key must be in allowed; the others go to rest_ unjudged, and each statement has to check
  // them itself or call expectNoRest.
  Options(const std::vector<Word>& words, std::size_t from, const std::vector<std::string>& allowed) {
    for (std::size_t i = from; i < words.size(); ++i) {
      const Word& word = words[i];
      if (word.key.empty()) {
        rest_.push_back(word);
        continue;
      }
      bool known = false;
      for (const auto& name : allowed) known = known || name == word.key;
      if (!known) throw LineError("unknown setting \"" + word.key + "\"");
      for (const auto& seen : options_) {
        if (seen.key == word.key) throw LineError("\"" + word.key + "\" given twice");
      }
      options_.push_back(word);
    }
  }
  // The pointer leads into options_, which only the constructor fills, so it holds as long as this
  // Options does. Null means the setting was not given.
  const Word* find(const std::string& key) const {
    for (const auto& word : options_) {
      if (word.key == key) return &word;
    }
    return nullptr;
  }
  const Word& require(const std::string& key) const {
    const Word* word = find(key);
    if (!word) throw LineError("missing " + key + "=");
    return *word;
  }
  // The words without a key, in order.
  const std::vector<Word>& rest() const { return rest_; }
  void expectNoRest() const {
    if (!rest_.empty()) throw LineError("unexpected \"" + rest_.front().value + "\"");
  }

 private:
  std::vector<Word> options_;
  std::vector<Word> rest_;
};

// Turns statements into calls on one MapBuilder and keeps what must last from one statement to the
// next. A statement may throw after changing part of this state; Parse stops at the first error
// and Build then writes nothing, so a half-applied statement never reaches a file.
class Description {
 public:
  // Needs at least one word, since it reads the front one at once; Parse skips empty lines for
  // that reason.
  void statement(const std::vector<Word>& words) {
    const Word& command = words.front();
    if (!command.key.empty() || command.quoted) throw LineError("a statement starts with its name");
    if (command.value == "header") return header(words);
    if (command.value == "line") return line(words);
    if (command.value == "point") return point(words);
    if (command.value == "label") return label(words);
    if (command.value == "short") return shortLabel(words);
    if (command.value == "counts") return counts(words);
    if (command.value == "trailing") return trailing(words);
    throw LineError("unknown statement \"" + command.value + "\" (see mapgen --help)");
  }

  const MapBuilder& builder() const { return builder_; }
  std::int32_t shortLabels() const { return shortLabels_; }

 private:
  // Each text is passed on only if named, so a later header leaves the others alone. The edges go
  // to the builder as a set of four, which is why they are kept in members: after north=49 a
  // second header with only south=47 still passes the earlier north.
  void header(const std::vector<Word>& words) {
    const Options options(words, 1,
                          {"name", "type", "version", "file", "maker", "north", "south", "west", "east", "northY",
                           "southY", "westX", "eastX"});
    options.expectNoRest();
    if (const Word* w = options.find("type")) builder_.mapType(CheckedText(*w, 4));
    if (const Word* w = options.find("version")) builder_.mapVersion(CheckedText(*w, 4));
    if (const Word* w = options.find("file")) builder_.fileName(CheckedText(*w, 32));
    if (const Word* w = options.find("name")) builder_.mapName(CheckedText(*w, 32));
    if (const Word* w = options.find("maker")) builder_.mapMaker(CheckedText(*w, 8));
    edge(options, "north", "northY", northY_, LatitudeUnits);
    edge(options, "south", "southY", southY_, LatitudeUnits);
    edge(options, "west", "westX", westX_, LongitudeUnits);
    edge(options, "east", "eastX", eastX_, LongitudeUnits);
    builder_.edges(westX_, eastX_, northY_, southY_);
  }

  // Sets value from whichever of the two names is given and leaves it as it was if neither is.
  // convert is LatitudeUnits or LongitudeUnits, so one function serves all four edges; a number in
  // map units goes in unconverted.
  static void edge(const Options& options, const char* degrees, const char* units, std::int32_t& value,
                   std::int32_t (*convert)(const std::string&)) {
    const Word* inDegrees = options.find(degrees);
    const Word* inUnits = options.find(units);
    if (inDegrees && inUnits) throw LineError(std::string("give ") + degrees + "= or " + units + "=, not both");
    if (inDegrees) value = convert(inDegrees->value);
    if (inUnits) value = ParseInt32(inUnits->value, units);
  }

  void line(const std::vector<Word>& words) {
    const Options options(words, 1, {"colour", "color"});
    const Word* colour = options.find("colour");
    // Either spelling is accepted; the second is looked up only if the first is absent.
    if (!colour) colour = options.find("color");
    if (!colour) throw LineError("missing colour=");
    const auto code = ParseInteger<std::uint8_t>(colour->value, "colour", 0, 255);
    std::vector<MapPoint> points;
    // The colour may stand anywhere among the positions, because Options has already taken it out;
    // the positions keep their order, which is the order of the polyline.
    for (const Word& word : options.rest()) points.push_back(ParsePosition(word));
    if (points.empty()) throw LineError("a line needs at least one position");
    builder_.polyline(code, points);
  }

  void point(const std::vector<Word>& words) {
    const Options options(words, 1, {"code", "x", "y"});
    options.expectNoRest();
    // Takes x and y as they are, without degrees or a check against the header's edges, so any
    // 32-bit position and any code from 0 to 255 can be written.
    builder_.point(ParseInteger<std::uint8_t>(options.require("code").value, "code", 0, 255),
                   ParseInt32(options.require("x").value, "x"), ParseInt32(options.require("y").value, "y"));
  }

  void label(const std::vector<Word>& words) {
    const Options options(words, 1, {"value", "text"});
    if (options.rest().size() != 1) throw LineError("a label needs one position LAT,LON");
    const MapPoint at = ParsePosition(options.rest().front());
    const Word* value = options.find("value");
    // value= may be left out and is then 0, while text= is required.
    const auto number = value ? ParseInteger<std::uint16_t>(value->value, "value", 0, 65535) : std::uint16_t{0};
    builder_.label(at.x, at.y, number, CheckedText(options.require("text"), 32));
  }

  void shortLabel(const std::vector<Word>& words) {
    // With no names allowed, a word with a key is refused as an unknown setting, and what remains
    // must be the position and the quoted name.
    const Options options(words, 1, {});
    const auto& rest = options.rest();
    if (rest.size() != 2 || !rest[1].quoted) throw LineError("expected: short LAT,LON \"NAME\"");
    const MapPoint at = ParsePosition(rest[0]);
    builder_.shortLabel(at.x, at.y, CheckedText(rest[1], 11));
    // Counted here for the summary that Build prints, and only once the position and the name have
    // passed their checks.
    ++shortLabels_;
  }

  // Each count is handed over only if named, so one can be set without the other. The whole signed
  // 32-bit range is allowed, negative numbers included.
  void counts(const std::vector<Word>& words) {
    const Options options(words, 1, {"points", "labels"});
    options.expectNoRest();
    if (const Word* w = options.find("points")) builder_.pointCount(ParseInt32(w->value, "points"));
    if (const Word* w = options.find("labels")) builder_.labelField(ParseInt32(w->value, "labels"));
  }

  void trailing(const std::vector<Word>& words) {
    // Checks the words directly, as the statement has no settings. The length is not limited here,
    // unlike that of the other texts.
    if (words.size() != 2 || !words[1].quoted) throw LineError("expected: trailing \"BYTES\"");
    builder_.trailingBytes(words[1].value);
  }

  MapBuilder builder_;
  // Edges in map units, 0 until a header names them.
  std::int32_t westX_ = 0, eastX_ = 0, northY_ = 0, southY_ = 0;
  std::int32_t shortLabels_ = 0;
};

// Parses the whole description; false (after telling why) on the first error.
bool Parse(std::istream& input, const std::string& inputName, Description& description) {
  std::string text;
  // Blank lines and comments are counted too, so the number in a message is the line an editor
  // shows.
  for (int number = 1; std::getline(input, text); ++number) {
    try {
      const std::vector<Word> words = SplitWords(text);
      if (!words.empty()) description.statement(words);
    } catch (const LineError& error) {
      std::cerr << "mapgen: " << Shown(inputName) << ":" << number << ": " << Safe(error.message()) << "\n";
      return false;
    }
  }
  // std::getline ends the loop both at the end of the input and on a read error; without this test
  // a description cut short by an error would be built as if it were whole.
  if (input.bad()) {
    std::cerr << "mapgen: cannot read " << Shown(inputName) << "\n";
    return false;
  }
  return true;
}

// The description file's text; nothing (after telling why) when it cannot
// be read.
std::optional<std::string> ReadDescription(FileSystem& files, const std::string& name) {
  // Opening and reading have separate try blocks so that the message can say which of the two
  // failed; the pointer is declared outside them to outlive the first.
  std::unique_ptr<RandomAccessFile> file;
  try {
    file = files.openFile(name);
  } catch (const Failure& failure) {
    std::cerr << "mapgen: cannot open " << Shown(name) << ": " << failure.message() << "\n";
    return std::nullopt;
  }
  try {
    return ReadWholeFile(*file);
  } catch (const Failure&) {
    std::cerr << "mapgen: cannot read " << Shown(name) << "\n";
    return std::nullopt;
  }
}

// Writes under a fresh name beside the output first and renames, so that
// a failed write never leaves a cut-off map in place of a good one, nor
// the scratch file.
bool WriteMap(FileSystem& files, const std::string& output, const std::vector<std::uint8_t>& bytes) {
  try {
    // If the write or the renaming throws, this pointer is destroyed on the way to the handler,
    // before the message is printed.
    const std::unique_ptr<ScratchFile> file = files.createScratchFile(output);
    file->writeAt(0, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    file->publishAs(output);
  } catch (const Failure& failure) {
    std::cerr << "mapgen: cannot write " << Shown(output) << ": " << failure.message() << "\n";
    return false;
  }
  return true;
}

// Checks both paths, parses everything, and only then writes, so a refused path or a bad line
// leaves the output untouched. Returns the exit status; every step that fails has printed its own
// message by then.
int Build(const std::string& input, const std::string& output, bool force, const StopToken& stop) {
  const std::unique_ptr<FileSystem> files = MakeHostFileSystem();
  // Standard input has no path to compare with the output, so the list is empty for "-".
  const std::vector<std::string> inputs = input == "-" ? std::vector<std::string>{} : std::vector{input};
  std::optional<std::string> refusal = input == "-" ? std::nullopt : RefusalOfInput(*files, input);
  // Asked only if the input was accepted, so that one reason is printed, and before any reading,
  // so that a person typing a description learns of a bad output first.
  if (!refusal) refusal = RefusalOfOutput(*files, output, force, inputs);
  if (refusal) {
    std::cerr << "mapgen: " << *refusal << "; nothing written\n";
    return kExitUsage;
  }
  Description description;
  // Stays false if ReadDescription returns nothing, which has then already told why.
  bool parsed = false;
  if (input == "-") {
    parsed = Parse(std::cin, "<stdin>", description);
  } else if (const std::optional<std::string> text = ReadDescription(*files, input)) {
    std::istringstream stream(*text);
    parsed = Parse(stream, input, description);
  }
  // A signal while a read waits makes the read fail: the signal is why.
  stop.throwIfStopped();
  if (!parsed) return 1;
  // Taken only after the last statement, since any line may still change the header or add
  // records.
  const std::vector<std::uint8_t> bytes = description.builder().bytes();
  if (!WriteMap(*files, output, bytes)) return 1;
  std::cout << "mapgen: wrote " << Shown(output) << ": "
            << CountText(description.builder().pointRecordCount(), "point record") << ", "
            << CountText(description.builder().labelRecordCount(), "counted label") << ", "
            << CountText(description.shortLabels(), "short label") << ", "
            << CountText(static_cast<std::int64_t>(bytes.size()), "byte") << "\n";
  // Goes to standard error and leaves the status at 0, as the map has been written.
  if (const auto warning = ShortNameWarning(output)) std::cerr << "mapgen: " << *warning << "\n";
  return 0;
}

// The help lists "mapgen import" only where the build has GDAL to read
// GIS data with (the Windows build has none).
std::string HelpAsBuilt(std::string help) {
  if (GisAvailable()) return help;
  // These pieces must match kHelpUpToUnits byte for byte, line breaks included. If the help is
  // reworded and they are not, find misses them and the text about import stays in without any
  // error.
  for (const std::string_view part :
       {std::string_view("       mapgen import [OPTION]... INPUT... OUTPUT.MAP\n"),
        std::string_view(" \"mapgen import\" builds\nthe map from GIS vector files instead: \"mapgen import --help\" "
                         "tells how.")}) {
    const std::size_t at = help.find(part);
    if (at != std::string::npos) help.erase(at, part.size());
  }
  return help;
}

int Run(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Only the first argument can name a subcommand, and it is handled before any option, so that
  // "mapgen import --help" reaches the help of import. A description file called import can be
  // given as ./import.
  if (!args.empty() && args[0] == "import") return RunImport({args.begin() + 1, args.end()});
  if (!args.empty() && args[0] == "split") return RunSplit({args.begin() + 1, args.end()});
  // Comes before the search for unknown options, which would refuse these two. They work at any
  // place in the line and win over whatever else is given.
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::cout << HelpAsBuilt(kHelpUpToUnits) << kMapUnitsPerDegree << kHelpFromUnits;
      return 0;
    }
    if (arg == "--version") {
      std::cout << VersionText("mapgen");
      return 0;
    }
  }
  const auto forced = std::find(args.begin(), args.end(), "--force");
  // Has to be worked out before the erase, which makes the iterator invalid. With --force taken
  // out, the two paths can be counted and it may stand before, between or after them.
  const bool force = forced != args.end();
  if (force) args.erase(forced);
  // An option it does not know is named; "-" alone is standard input.
  const auto unknown =
      std::find_if(args.begin(), args.end(), [](const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; });
  if (unknown != args.end()) {
    std::cerr << "mapgen: unknown option " << Shown(*unknown) << "\nTry 'mapgen --help' for more information.\n";
    return 2;
  }
  if (args.size() != 2) {
    std::cerr << "Usage: mapgen DESCRIPTION OUTPUT   (mapgen --help tells more)\n";
    return 2;
  }
  // A signal ends the run with its status, whatever step it is at; the
  // scratch file goes with it.
  StopSource stop;
  // Declared after stop, which it is given, so it is also destroyed first and never outlasts it.
  const EndingSignals signals(stop, EndingSignals::Second::kEndsAtOnce);
  try {
    return Build(args[0], args[1], force, stop.token());
  } catch (const Interrupted&) {
    std::cerr << "mapgen: interrupted; " << Shown(args[1]) << " is as it was\n";
    return kExitInterrupted;
  } catch (const Failure& failure) {
    std::cerr << "mapgen: " << Safe(failure.message()) << "\n";
    return 1;
  }
}

}  // namespace
}  // namespace map2dmf

// What no step catches (memory run out) still ends the run with a word.
int main(int argc, char** argv) {
  // The messages are written with the C functions, which need no std::string to be built when
  // memory has just run out.
  try {
    return map2dmf::Run(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "mapgen: %s\n", error.what());
  } catch (...) {
    std::fputs("mapgen: failed\n", stderr);
  }
  return 1;
}
