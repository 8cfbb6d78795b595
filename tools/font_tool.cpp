// Builds the project's font data: the adapter's ROM fonts (8 x 14 and 8 x 16), the conventional PC
// glyphs of the segment font, and the proportional font, from the VGA console fonts that Debian's
// console-setup-linux package installs (public domain; see graphics/FONTS.md); the segment
// strokes, small digits and trademark sign are drawn here. Writes
// platform/firmware/vga_rom_fonts.cpp and graphics/font_data.cpp under the source root.
//
//   font_tool [--fonts=/usr/share/consolefonts] [--out=SOURCE_ROOT]

#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Glyph = std::vector<uint8_t>;

// A console font: its glyphs and the Unicode characters each one shows.
struct ConsoleFont {
  int height = 0;
  std::vector<Glyph> glyphs;
  std::map<char32_t, size_t> byCharacter;

  std::optional<Glyph> find(char32_t character) const {
    const auto found = byCharacter.find(character);
    if (found == byCharacter.end()) return std::nullopt;
    return glyphs[found->second];
  }
};

std::vector<uint8_t> readGzip(const std::filesystem::path& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error("cannot open " + path.string());
  std::vector<uint8_t> data;
  std::array<uint8_t, 65536> chunk{};
  int got = 0;
  while ((got = gzread(file, chunk.data(), chunk.size())) > 0)
    data.insert(data.end(), chunk.begin(), chunk.begin() + got);
  gzclose(file);
  return data;
}

uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (uint32_t{d[at + 3]} << 24);
}

char32_t decodeUtf8(const std::vector<uint8_t>& d, size_t& at) {
  const uint8_t lead = d[at++];
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  char32_t value = extra == 0 ? lead : lead & (0x3F >> extra);
  while (extra-- > 0 && at < d.size()) value = (value << 6) | (d[at++] & 0x3F);
  return value;
}

// PSF version 1 and 2, with their Unicode tables.
ConsoleFont loadPsf(const std::filesystem::path& path) {
  const std::vector<uint8_t> d = readGzip(path);
  ConsoleFont font;
  size_t count = 0, glyphBytes = 0, table = 0;
  bool version2 = false;
  if (d.size() > 4 && d[0] == 0x36 && d[1] == 0x04) {
    count = (d[2] & 1) ? 512 : 256;
    glyphBytes = font.height = d[3];
    table = 4 + count * glyphBytes;
    for (size_t g = 0; g < count; ++g)
      font.glyphs.emplace_back(d.begin() + 4 + g * glyphBytes,
                               d.begin() + 4 + (g + 1) * glyphBytes);
  } else if (d.size() > 32 && le32(d, 0) == 0x864AB572) {
    version2 = true;
    const uint32_t header = le32(d, 8);
    count = le32(d, 16);
    glyphBytes = le32(d, 20);
    font.height = static_cast<int>(le32(d, 24));
    if (le32(d, 28) != 8) throw std::runtime_error(path.string() + " is not 8 pixels wide");
    table = header + count * glyphBytes;
    for (size_t g = 0; g < count; ++g)
      font.glyphs.emplace_back(d.begin() + header + g * glyphBytes,
                               d.begin() + header + (g + 1) * glyphBytes);
  } else {
    throw std::runtime_error(path.string() + " is not a PSF font");
  }
  size_t glyph = 0;
  for (size_t at = table; at < d.size() && glyph < count;) {
    if (version2) {
      if (d[at] == 0xFF) {
        ++glyph;
        ++at;
        continue;
      }
      if (d[at] == 0xFE) {
        while (at < d.size() && d[at] != 0xFF) ++at;
        continue;
      }
      font.byCharacter.emplace(decodeUtf8(d, at), glyph);
    } else {
      const uint16_t value = static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
      at += 2;
      if (value == 0xFFFF) {
        ++glyph;
        continue;
      }
      if (value == 0xFFFE) {
        while (at + 1 < d.size() && (d[at] | (d[at + 1] << 8)) != 0xFFFF) at += 2;
        continue;
      }
      font.byCharacter.emplace(value, glyph);
    }
  }
  return font;
}

// The characters of the PC's code page 437, with the symbols of codes 1 to 31 and 127.
constexpr std::array<char32_t, 256> CodePage437{
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x0020, 0x0021, 0x0022, 0x0023,
    0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B,
    0x003C, 0x003D, 0x003E, 0x003F, 0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053,
    0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B,
    0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0};

uint8_t inkColumns(const Glyph& glyph) {
  uint8_t all = 0;
  for (const uint8_t row : glyph) all |= row;
  return all;
}

// Where a console font draws a PC symbol under a neighbouring code point.
char32_t alternative(char32_t character) {
  switch (character) {
    case 0x25BA:
      return 0x25B6;  // black right-pointing pointer -> triangle
    case 0x25C4:
      return 0x25C0;
    case 0x2219:
      return 0x00B7;
    default:
      return character;
  }
}

// A PC character set of `height` rows from the first fonts that have each glyph; the 14-row set
// takes glyphs that only the 16-row fonts have with their blank top and bottom rows dropped.
std::vector<Glyph> pcCharacterSet(const std::vector<ConsoleFont>& fonts, int height,
                                  const std::vector<ConsoleFont>* taller, int first = 1,
                                  int last = 255) {
  std::vector<Glyph> set(256, Glyph(height, 0));
  for (int code = first; code <= last; ++code) {
    const char32_t wanted = code == 255 ? 0x0020 : CodePage437[code];
    std::optional<Glyph> glyph;
    // Some fonts map a character to an empty glyph; only a blank may be blank.
    const bool blank = wanted == 0x0020 || wanted == 0x00A0;
    for (const char32_t character : {wanted, alternative(wanted)}) {
      for (const ConsoleFont& font : fonts) {
        if (glyph) break;
        glyph = font.find(character);
        if (glyph && !blank && inkColumns(*glyph) == 0) glyph.reset();
      }
    }
    if (!glyph && taller != nullptr) {
      const std::vector<Glyph> tall = pcCharacterSet(*taller, height + 2, nullptr);
      const Glyph& source = tall[code];
      if (source.front() != 0 || source.back() != 0)
        throw std::runtime_error("no 14-row glyph for code " + std::to_string(code));
      glyph = Glyph(source.begin() + 1, source.end() - 1);
    }
    if (!glyph) throw std::runtime_error("no glyph for code " + std::to_string(code));
    set[code] = *glyph;
  }
  return set;
}

// ---- The segment font: thin strokes in a 7 x 9 field at rows 2 to 10, columns 0 to 6
// -------------

struct Stroke {
  char name;
  std::vector<std::pair<int, int>> pixels;  // (row, column)
};

std::vector<std::pair<int, int>> run(int row0, int col0, int row1, int col1) {
  std::vector<std::pair<int, int>> pixels;
  for (int r = row0; r <= row1; ++r) {
    for (int c = col0; c <= col1; ++c) pixels.emplace_back(r, c);
  }
  return pixels;
}

const std::vector<Stroke>& strokes() {
  static const std::vector<Stroke> all{
      {'a', run(2, 1, 2, 5)},
      {'b', run(3, 6, 5, 6)},
      {'c', run(7, 6, 9, 6)},
      {'d', run(10, 1, 10, 5)},
      {'e', run(7, 0, 9, 0)},
      {'f', run(3, 0, 5, 0)},
      {'g', run(6, 1, 6, 5)},
      {'x', run(6, 1, 6, 3)},
      {'y', run(6, 3, 6, 5)},
      {'i', run(2, 3, 5, 3)},
      {'l', run(7, 3, 10, 3)},
      {'p', run(9, 3, 10, 3)},
      {'q', run(3, 3, 4, 3)},
      {'r', run(7, 3, 8, 3)},
      {'h', {{3, 1}, {4, 2}, {5, 2}}},
      {'j', {{3, 5}, {4, 4}, {5, 4}}},
      {'k', {{7, 2}, {8, 2}, {9, 1}}},
      {'m', {{7, 4}, {8, 4}, {9, 5}}},
      {'n', {{7, 0}, {8, 1}, {9, 2}, {10, 3}}},
      {'o', {{7, 6}, {8, 5}, {9, 4}, {10, 3}}},
  };
  return all;
}

// Each printable character as the strokes that light up.
const std::map<char, std::string_view>& segmentCharacters() {
  static const std::map<char, std::string_view> all{
      {'!', "ip"},     {'"', "fb"},      {'#', "bcefgil"}, {'$', "acdfgil"}, {'%', "jkfc"},
      {'&', "ahmdex"}, {'\'', "i"},      {'(', "jm"},      {')', "hk"},      {'*', "ghijklm"},
      {'+', "gil"},    {',', "k"},       {'-', "g"},       {'.', "p"},       {'/', "jk"},
      {'0', "abcdef"}, {'1', "il"},      {'2', "abdeg"},   {'3', "abcdg"},   {'4', "bcfg"},
      {'5', "acdfg"},  {'6', "acdefg"},  {'7', "abc"},     {'8', "abcdefg"}, {'9', "abcdfg"},
      {':', "qr"},     {';', "qk"},      {'<', "jm"},      {'=', "gd"},      {'>', "hk"},
      {'?', "abyp"},   {'@', "abdefyi"}, {'A', "abcefg"},  {'B', "abcdyil"}, {'C', "adef"},
      {'D', "abcdil"}, {'E', "adefx"},   {'F', "aefx"},    {'G', "acdefy"},  {'H', "bcefg"},
      {'I', "adil"},   {'J', "bcde"},    {'K', "efxjm"},   {'L', "def"},     {'M', "bcefhj"},
      {'N', "bcefhm"}, {'O', "abcdef"},  {'P', "abefg"},   {'Q', "abcdefm"}, {'R', "abefgm"},
      {'S', "acdfg"},  {'T', "ail"},     {'U', "bcdef"},   {'V', "fbno"},    {'W', "bcefkm"},
      {'X', "hjkm"},   {'Y', "hjl"},     {'Z', "adjk"},    {'[', "adef"},    {'\\', "hm"},
      {']', "abcd"},   {'^', "km"},      {'_', "d"},       {'`', "h"},       {'a', "abcdeg"},
      {'b', "cdefg"},  {'c', "deg"},     {'d', "bcdeg"},   {'e', "abdefg"},  {'f', "aefg"},
      {'g', "abcdfg"}, {'h', "cefg"},    {'i', "lq"},      {'j', "bcd"},     {'k', "efxm"},
      {'l', "ef"},     {'m', "cegl"},    {'n', "ceg"},     {'o', "cdeg"},    {'p', "abefg"},
      {'q', "abcfg"},  {'r', "eg"},      {'s', "acdfg"},   {'t', "defg"},    {'u', "cde"},
      {'v', "no"},     {'w', "cdel"},    {'x', "hjkm"},    {'y', "bcdfg"},   {'z', "gkd"},
      {'{', "adilx"},  {'|', "il"},      {'}', "adily"},   {'~', "egyb"},
  };
  return all;
}

Glyph segmentGlyph(char character) {
  Glyph glyph(14, 0);
  for (const char name : segmentCharacters().at(character)) {
    bool known = false;
    for (const Stroke& stroke : strokes()) {
      if (stroke.name != name) continue;
      known = true;
      for (const auto& [row, column] : stroke.pixels)
        glyph[row] |= static_cast<uint8_t>(0x40 >> column);
    }
    if (!known) throw std::runtime_error(std::string("unknown stroke ") + name);
  }
  return glyph;
}

// ---- The proportional font
// -----------------------------------------------------------------------

std::array<uint8_t, 256> proportionalWidths() {
  std::array<uint8_t, 256> widths{};
  widths.fill(8);
  const std::vector<std::pair<uint8_t, std::vector<int>>> narrower{
      {3, {46, 58, 124, 174, 186, 252}},
      {4, {39, 44, 59, 96, 167, 172, 187, 224}},
      {5, {15, 33, 40, 41, 73, 91, 93, 105, 108, 137, 161, 168, 169, 201, 219, 221, 233, 236}},
      {6, {3, 14, 16, 17, 18, 19, 20, 21, 22, 23}},
      {7, {4,   34,  43,  49,  60,  61,  62,  84,  89,  102, 106, 118, 123, 125, 148,
           153, 155, 162, 171, 177, 188, 189, 190, 212, 217, 230, 234, 246, 251, 253}},
  };
  for (const auto& [width, codes] : narrower) {
    for (const int code : codes) widths[code] = width;
  }
  return widths;
}

// Moves the ink to the cell's left edge.
Glyph leftAligned(Glyph glyph) {
  const uint8_t ink = inkColumns(glyph);
  if (ink == 0) return glyph;
  while ((inkColumns(glyph) & 0x80) == 0) {
    for (uint8_t& row : glyph) row = static_cast<uint8_t>(row << 1);
  }
  return glyph;
}

// The conventional face sits one scan line higher than the PC set, unless it would lose ink.
Glyph raised(Glyph glyph) {
  if (glyph.front() != 0) return glyph;
  glyph.erase(glyph.begin());
  glyph.push_back(0);
  return glyph;
}

// An outline: the glyph made one column bolder, without its inside.
Glyph outlined(const Glyph& glyph, int width) {
  const uint8_t keep = static_cast<uint8_t>(0xFF << (8 - width));
  Glyph shape(glyph.size());
  for (size_t r = 0; r < glyph.size(); ++r)
    shape[r] = static_cast<uint8_t>((glyph[r] | (glyph[r] >> 1)) & keep);
  Glyph outline(glyph.size());
  for (size_t r = 0; r < shape.size(); ++r) {
    const uint8_t above = r > 0 ? shape[r - 1] : 0;
    const uint8_t below = r + 1 < shape.size() ? shape[r + 1] : 0;
    const uint8_t inside = shape[r] & above & below & static_cast<uint8_t>(shape[r] << 1) &
                           static_cast<uint8_t>(shape[r] >> 1);
    outline[r] = shape[r] & static_cast<uint8_t>(~inside);
  }
  return outline;
}

Glyph rows(std::initializer_list<uint8_t> values) {
  Glyph glyph(values);
  glyph.resize(14, 0);
  return glyph;
}

// Small digits 0 to 9 (codes 14 to 23), five columns by six rows at the top of the cell; the
// small 1 is narrower, as its width says.
const std::array<Glyph, 10>& smallDigits() {
  static const std::array<Glyph, 10> digits{
      rows({0x00, 0x70, 0xD8, 0xD8, 0xD8, 0xD8, 0x70}),
      rows({0x00, 0x60, 0xE0, 0x60, 0x60, 0x60, 0xF0}),
      rows({0x00, 0x70, 0xD8, 0x18, 0x30, 0x60, 0xF8}),
      rows({0x00, 0xF0, 0x18, 0x70, 0x18, 0x18, 0xF0}),
      rows({0x00, 0x18, 0x38, 0x58, 0xF8, 0x18, 0x18}),
      rows({0x00, 0xF8, 0xC0, 0xF0, 0x18, 0x18, 0xF0}),
      rows({0x00, 0x70, 0xC0, 0xF0, 0xD8, 0xD8, 0x70}),
      rows({0x00, 0xF8, 0x18, 0x30, 0x60, 0x60, 0x60}),
      rows({0x00, 0x70, 0xD8, 0x70, 0xD8, 0xD8, 0x70}),
      rows({0x00, 0x70, 0xD8, 0xD8, 0x78, 0x18, 0x70}),
  };
  return digits;
}

struct FontBlockData {
  std::vector<Glyph> glyphs;
  std::array<uint8_t, 256> widths{};
};

FontBlockData segmentFont(const std::vector<Glyph>& pc14) {
  FontBlockData font;
  font.glyphs.assign(256, Glyph(14, 0));
  font.widths.fill(8);
  for (int code = 1; code < 255; ++code) {
    if (code == 32) continue;
    font.glyphs[code] =
        (code >= 33 && code <= 126) ? segmentGlyph(static_cast<char>(code)) : pc14[code];
  }
  font.glyphs[254] = raised(pc14[254]);  // the small square on rows 4 to 9
  return font;
}

FontBlockData proportionalFont(const std::vector<Glyph>& pc14, const std::vector<Glyph>& pc8) {
  FontBlockData font;
  font.glyphs.assign(256, Glyph(14, 0));
  font.widths = proportionalWidths();
  for (int code = 1; code < 32; ++code) font.glyphs[code] = pc14[code];
  font.glyphs[3] = rows({0x00, 0xF8, 0x20, 0x20, 0x20});  // the trademark sign's T ...
  font.glyphs[4] = rows({0x00, 0x88, 0xD8, 0xA8, 0x88});  // ... and M
  for (int digit = 0; digit < 10; ++digit) font.glyphs[14 + digit] = smallDigits()[digit];
  for (int code = 33; code < 127; ++code) font.glyphs[code] = raised(leftAligned(pc14[code]));
  font.glyphs[127] = pc14[127];
  // Small capitals of A to Z and the five signs after them: the 8 x 8 set's seven-row capitals
  // standing on the conventional face's baseline.
  for (int code = 129; code < 160; ++code) {
    const Glyph small = leftAligned(pc8[code - 64]);
    Glyph glyph(14, 0);
    for (int r = 0; r < 7; ++r) glyph[4 + r] = small[r];
    font.glyphs[code] = glyph;
  }
  for (int code = 161; code < 256; ++code) {
    if (code == 255) continue;
    font.glyphs[code] = outlined(font.glyphs[code - 128], font.widths[code]);
  }
  // The glyphs given exactly.
  font.glyphs['A'] = rows({0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6});
  font.glyphs['1'] = rows({0x00, 0x30, 0x70, 0xF0, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0xFC});
  font.glyphs[0xC1] = rows({0x00, 0x10, 0x28, 0x28, 0x44, 0x82, 0x54, 0x82, 0x44, 0x82, 0x44});
  return font;
}

void checkInkWithinWidths(const FontBlockData& font) {
  for (int code = 0; code < 256; ++code) {
    const int width = font.widths[code];
    const uint8_t outside = static_cast<uint8_t>(0xFF >> width);
    if (width < 8 && (inkColumns(font.glyphs[code]) & outside) != 0) {
      throw std::runtime_error("ink at or right of the width of code " + std::to_string(code));
    }
  }
}

void writeBytes(std::ofstream& out, const std::vector<Glyph>& glyphs, int perLine) {
  int n = 0;
  for (const Glyph& glyph : glyphs) {
    for (const uint8_t b : glyph) {
      char text[8];
      std::snprintf(text, sizeof text, "0x%02X,", b);
      out << (n % perLine == 0 ? "\n    " : " ") << text;
      ++n;
    }
  }
}

void writeRomFonts(const std::filesystem::path& path, const std::vector<Glyph>& pc14,
                   const std::vector<Glyph>& pc16) {
  std::ofstream out(path);
  out << "// Generated by tools/font_tool from Debian's console-setup VGA fonts; do not edit.\n"
         "#include \"platform/firmware/vga_rom_fonts.h\"\n\nnamespace platform {\n\n"
         "const std::array<uint8_t, 256 * 14> RomFont8x14{";
  writeBytes(out, pc14, 14);
  out << "\n};\n\nconst std::array<uint8_t, 256 * 16> RomFont8x16{";
  writeBytes(out, pc16, 16);
  out << "\n};\n\n}  // namespace platform\n";
}

void writeFontBlock(std::ofstream& out, std::string_view name, const FontBlockData& font) {
  out << "const FontBlock " << name << "{\n    {";
  writeBytes(out, font.glyphs, 14);
  out << "\n    },\n    {";
  writeBytes(out, {Glyph(font.widths.begin(), font.widths.end())}, 16);
  out << "\n    },\n    0};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path fonts = "/usr/share/consolefonts";
  std::filesystem::path root = ".";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--fonts="))
      fonts = arg.substr(8);
    else if (arg.starts_with("--out="))
      root = arg.substr(6);
    else {
      std::fprintf(stderr, "usage: font_tool [--fonts=DIR] [--out=SOURCE_ROOT]\n");
      return 2;
    }
  }
  try {
    const auto load = [&fonts](std::initializer_list<const char*> names) {
      std::vector<ConsoleFont> set;
      for (const char* name : names) set.push_back(loadPsf(fonts / name));
      return set;
    };
    const std::vector<ConsoleFont> fonts16 = load({"Uni2-VGA16.psf.gz", "FullGreek-VGA16.psf.gz"});
    const std::vector<ConsoleFont> fonts14 = load({"Uni2-VGA14.psf.gz", "Uni1-VGA14.psf.gz"});
    const std::vector<ConsoleFont> fonts8 = load({"Uni2-VGA8.psf.gz"});
    const std::vector<Glyph> pc16 = pcCharacterSet(fonts16, 16, nullptr);
    const std::vector<Glyph> pc14 = pcCharacterSet(fonts14, 14, &fonts16);
    // Only the capitals and the signs after them are taken from the 8 x 8 set.
    const std::vector<Glyph> pc8 = pcCharacterSet(fonts8, 8, nullptr, 65, 95);

    writeRomFonts(root / "platform/firmware/vga_rom_fonts.cpp", pc14, pc16);

    const FontBlockData segment = segmentFont(pc14);
    const FontBlockData proportional = proportionalFont(pc14, pc8);
    checkInkWithinWidths(proportional);
    std::ofstream out(root / "graphics/font_data.cpp");
    out << "// Generated by tools/font_tool: the segment strokes and small figures drawn there, "
           "the PC\n"
           "// glyphs and the conventional face derived from Debian's console-setup VGA fonts; do "
           "not edit.\n"
           "#include \"graphics/font_data.h\"\n\nnamespace graphics {\n\n";
    writeFontBlock(out, "SegmentFont", segment);
    writeFontBlock(out, "ProportionalFont", proportional);
    out << "}  // namespace graphics\n";
  } catch (const std::exception& error) {
    std::fprintf(stderr, "font_tool: %s\n", error.what());
    return 1;
  }
  return 0;
}
