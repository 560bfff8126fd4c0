/*
 * Cuts square grids of terrain numbers into block files. TerrainMain checks the options,
 * ReadTerrainSource loads each source from text or PNG into a TerrainGrid, and WriteBlocks lays
 * the grid out as bytes and cuts it. Both tables take this same path and differ in the largest
 * value (255 or 65535) and the bytes per grid (1 or 2). Sources are loaded and compared before the
 * output folder is made, so input that does not fit together writes nothing.
 */
#include "tools/gcpack/Terrain.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "client/worldmap/TerrainBlockFormat.h"
#include "tools/gcpack/Args.h"
#include "tools/gcpack/PackUtil.h"

namespace gcpack {
namespace {

const char kHelp[] =
    "usage: gcpack terrain --out DIR --split S [--types FILE] [--decorations FILE]\n"
    "                      [--type-name FORMAT] [--decoration-name FORMAT]\n"
    "\n"
    "Cuts a square map's terrain tables into block files of S x S grids, as the client\n"
    "reads them with GridEditorMgr.InitGridType (1 byte per grid) and InitGridDecorate\n"
    "(2 bytes per grid). The map side N comes from the sources and must be a multiple of S;\n"
    "block file {0} = block row x (N / S) + block column.\n"
    "\n"
    "  --types FILE          terrain type per grid, 0-255\n"
    "  --decorations FILE    decoration code per grid, 0-65535 (0x1TTT: single decoration\n"
    "                        TTT; 0xKabc with a link kind K: quarter variants in 3-bit fields)\n"
    "  --type-name FORMAT    block file names of the types (default grid_type_{0}.bytes)\n"
    "  --decoration-name F   block file names of the codes (default grid_decorate_{0}.bytes)\n"
    "\n"
    "A FILE ending in .png is an image, row = grid_y, column = grid_x: 8-bit grey or palette\n"
    "for types (the level or index is the type), 16-bit grey for decoration codes. Any other\n"
    "FILE is a text grid: one line per grid_y, one number per grid_x (decimal or 0x hex),\n"
    "separated by spaces, tabs or commas; '#' lines and blank lines are skipped.\n"
    "\n"
    "example:\n"
    "  gcpack terrain --out map --split 100 --types types.png --decorations deco.txt\n";

// The largest side a table may have (terrain::kMaxTableBytes with 2 bytes per grid).
constexpr int32_t kMaxSide = 11585;

// Base 0 lets the prefix choose the base, so 0x10 gives 16. The word must not be empty, since its
// first character is read; the caller takes words from a stream, which yields none that are.
uint32_t ParseValue(const std::string& word, uint32_t max_value, const std::string& where) {
  size_t used = 0;
  unsigned long v = 0;
  try {
    v = std::stoul(word, &used, 0);
  } catch (const std::exception&) {
    // Zero can never equal the length of a word, so a failed or overflowing conversion ends in the
    // same error as trailing text, such as 12x, where 2 of 3 characters are used.
    used = 0;
  }
  // Signs are refused explicitly because stoul accepts a minus and wraps the result to a large
  // positive number.
  if (used != word.size() || word[0] == '-' || word[0] == '+')
    throw std::runtime_error(where + ": \"" + word + "\" is not a number");
  // Compared before the cast, so a number too wide for 32 bits cannot wrap into the allowed range.
  if (v > max_value)
    throw std::runtime_error(where + ": " + word + " is above " + std::to_string(max_value));
  return static_cast<uint32_t>(v);
}

// Bounds the side before tables are sized from it: at 11585 with 2 bytes per grid a table takes
// 268,424,450 bytes, which still fits a signed 32-bit count.
void CheckSquare(const TerrainGrid& g, const std::string& what) {
  if (g.side <= 0) throw std::runtime_error(what + ": no grid");
  if (g.side > kMaxSide)
    throw std::runtime_error(what + ": side " + std::to_string(g.side) + " is above " + std::to_string(kMaxSide));
}

// Owns the file and the libpng structures, so every throw in ReadTerrainPng releases them. Any of
// the three may still be null, depending on how far the setup got.
struct PngReader {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReader() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (file) std::fclose(file);
  }
};

// libpng requires an error handler that does not return. The message goes into the string
// registered with the read structure, and control jumps to the setjmp in ReadTerrainPng, which
// throws once no libpng frame is left on the stack.
[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  *text = message;
  png_longjmp(png, 1);
}

// Warnings are dropped: an image that only causes warnings is still read, and nothing is printed.
void PngWarning(png_structp, png_const_charp) {}

}  // namespace

// The first data row fixes the side, and every later row and the number of rows must agree with
// it: a first row of 3 numbers demands exactly 3 rows of 3. The line number in messages counts
// skipped lines too, so it matches what an editor shows.
TerrainGrid ParseTerrainText(const std::string& text, uint32_t max_value, const std::string& what) {
  TerrainGrid g;
  std::istringstream lines(text);
  std::string line;
  int line_no = 0;
  int32_t rows = 0;
  while (std::getline(lines, line)) {
    ++line_no;
    // Replacing the carriage return lets files with Windows line endings parse. Runs of separators
    // count as one gap, so "1,,2" holds two values, not an empty one between them.
    for (char& c : line)
      if (c == ',' || c == '\t' || c == '\r') c = ' ';
    std::istringstream words(line);
    std::string word;
    // Only a line whose first word starts with # is skipped; a # after numbers reaches ParseValue
    // and is an error.
    if (!(words >> word) || word[0] == '#') continue;
    const std::string where = what + " line " + std::to_string(line_no);
    int32_t n = 0;
    do {
      g.values.push_back(ParseValue(word, max_value, where));
      ++n;
    } while (words >> word);
    if (rows == 0) {
      g.side = n;
      // Checked at the first row, so an overlong row is refused before more rows are collected.
      CheckSquare(g, what);
    } else if (n != g.side) {
      throw std::runtime_error(where + ": " + std::to_string(n) + " values, the first row has " +
                               std::to_string(g.side));
    }
    // Stops at the first surplus row instead of storing the rest of an overlong file.
    if (++rows > g.side)
      throw std::runtime_error(what + ": more rows than the " + std::to_string(g.side) + " columns");
  }
  if (rows == 0) throw std::runtime_error(what + ": no grid");
  if (rows != g.side)
    throw std::runtime_error(what + ": " + std::to_string(rows) + " rows of " + std::to_string(g.side) +
                             " values; the map is square");
  return g;
}

// Loads the image without asking libpng for any conversion, so the stored samples themselves are
// the values. The size and format checks therefore have to pass before the first row is read.
TerrainGrid ReadTerrainPng(const std::string& path, uint32_t max_value) {
  PngReader r;
  std::string error;
  r.file = std::fopen(path.c_str(), "rb");
  if (!r.file) throw std::runtime_error("cannot open " + path);
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, PngError, PngWarning);
  if (!r.png) throw std::runtime_error("cannot read " + path);
  r.info = png_create_info_struct(r.png);
  if (!r.info) throw std::runtime_error("cannot read " + path);
  TerrainGrid g;
  std::vector<png_byte> row;
  int bit_depth = 0, color_type = 0;
  png_uint_32 width = 0, height = 0;
  // Control returns here with a nonzero value when libpng reports an error. The reader, message,
  // grid and row buffer are all declared above, so the jump skips none of their constructors and
  // the throw destroys them normally.
  if (setjmp(png_jmpbuf(r.png))) throw std::runtime_error(path + ": " + error);
  png_init_io(r.png, r.file);
  // Rows are read one at a time into a buffer sized from the checked width below.
  png_set_user_limits(r.png, kMaxSide, kMaxSide);
  png_read_info(r.png, r.info);
  png_get_IHDR(r.png, r.info, &width, &height, &bit_depth, &color_type, nullptr, nullptr, nullptr);
  if (width != height)
    throw std::runtime_error(path + ": " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels; the map is square");
  // The value limit selects the pixel format: above 255 each pixel must be two bytes, otherwise
  // one. Other depths and colour types have a different row layout, which the loop below would
  // misread.
  const bool wide = max_value > 255;
  const bool fits = wide ? (color_type == PNG_COLOR_TYPE_GRAY && bit_depth == 16)
                         : ((color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_PALETTE) &&
                            bit_depth == 8);
  if (!fits)
    throw std::runtime_error(path + (wide ? ": decoration codes need a 16-bit grey image"
                                          : ": terrain types need an 8-bit grey or palette image"));
  // Reading each row once gives finished pixels only without interlacing; interlaced images need
  // several passes over the rows.
  if (png_get_interlace_type(r.png, r.info) != PNG_INTERLACE_NONE)
    throw std::runtime_error(path + ": interlaced images are not supported");
  g.side = static_cast<int32_t>(width);
  CheckSquare(g, path);
  png_read_update_info(r.png, r.info);
  const size_t row_bytes = png_get_rowbytes(r.png, r.info);
  // The pixel loop indexes the row by width alone, so the buffer must match exactly: 100 wide
  // pixels need 200 bytes.
  if (row_bytes != width * (wide ? 2u : 1u)) throw std::runtime_error(path + ": unexpected row size");
  row.resize(row_bytes);
  g.values.resize(size_t(width) * height);
  for (png_uint_32 y = 0; y < height; ++y) {
    png_read_row(r.png, row.data(), nullptr);
    // PNG stores 16-bit samples high byte first, so the bytes 0x12 0x34 become 0x1234. WriteBlocks
    // emits the opposite order.
    for (png_uint_32 x = 0; x < width; ++x)
      g.values[size_t(y) * width + x] = wide ? (uint32_t(row[2 * x]) << 8) | row[2 * x + 1] : row[x];
  }
  // Reads on through the end chunk, so a file cut off after its pixels is refused too.
  png_read_end(r.png, nullptr);
  return g;
}

// Only the all-lowercase and all-uppercase spellings of the extension select the PNG reader.
TerrainGrid ReadTerrainSource(const std::string& path, uint32_t max_value) {
  auto ends_with = [&](const std::string& tail) {
    return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
  };
  if (ends_with(".png") || ends_with(".PNG")) return ReadTerrainPng(path, max_value);
  Bytes bytes = ReadFileBytes(path);
  return ParseTerrainText(std::string(bytes.begin(), bytes.end()), max_value, path);
}

namespace {

// Writes every block file of one table; returns how many.
int WriteBlocks(const TerrainGrid& grid, int32_t split, int32_t byte_cnt, const std::string& out_dir,
                const std::string& name_format) {
  terrain::TableShape shape{grid.side, split, byte_cnt};
  // The shape is tested before its sizes are used for the allocation and the block loops.
  std::string problem = shape.Problem();
  if (!problem.empty()) throw std::runtime_error(problem);
  std::vector<uint8_t> table(shape.TableBytes());
  // Two-byte values are stored low byte first: 0x1234 becomes 0x34, 0x12. With one byte per grid
  // nothing is lost, since the source was read with a limit of 255.
  for (size_t i = 0; i < grid.values.size(); ++i) {
    table[i * byte_cnt] = static_cast<uint8_t>(grid.values[i] & 0xFF);
    if (byte_cnt == 2) table[i * 2 + 1] = static_cast<uint8_t>(grid.values[i] >> 8);
  }
  const int32_t count = shape.BlocksPerSide();
  // A side of 200 split by 100 gives 2 blocks a side and so 4 files.
  for (int32_t j = 0; j < count; ++j) {
    for (int32_t i = 0; i < count; ++i) {
      std::string name = terrain::BlockFilePath(name_format, shape.FileIndex(i, j));
      WriteFileReplacing(out_dir + "/" + name, terrain::BlockFromTable(shape, i, j, table.data()));
    }
  }
  return count * count;
}

// Without {0} all blocks would get one name and overwrite each other. Slashes and ".." are refused
// because the name is appended to the output folder.
void CheckName(const std::string& format, const std::string& option) {
  if (format.find("{0}") == std::string::npos)
    throw UsageError("--" + option + " must contain {0}, the block number");
  if (format.find('/') != std::string::npos || format.find("..") != std::string::npos)
    throw UsageError("--" + option + " is a file name inside --out, not a path");
}

}  // namespace

int TerrainMain(int argc, char** argv) {
  Args args(argc, argv, {"out", "split", "types", "decorations", "type-name", "decoration-name"}, {});
  if (args.Flag("help")) {
    std::cout << kHelp;
    return 0;
  }
  if (!args.Positional().empty()) throw UsageError("unexpected argument " + args.Positional()[0]);
  const std::string out = args.Required("out");
  const std::string split_text = args.Required("split");
  // Zero marks an unusable value: text that does not convert, or has a tail such as 100x, ends in
  // the same message as a zero or negative number.
  int32_t split = 0;
  try {
    size_t used = 0;
    split = std::stoi(split_text, &used);
    if (used != split_text.size()) split = 0;
  } catch (const std::exception&) {
    split = 0;
  }
  if (split <= 0) throw UsageError("--split must be a positive whole number");
  if (!args.Has("types") && !args.Has("decorations"))
    throw UsageError("give --types, --decorations or both");
  const std::string type_name = args.Value("type-name", "grid_type_{0}.bytes");
  const std::string decoration_name = args.Value("decoration-name", "grid_decorate_{0}.bytes");
  CheckName(type_name, "type-name");
  CheckName(decoration_name, "decoration-name");

  TerrainGrid types, decorations;
  // The limit passed here also decides which PNG format is accepted.
  if (args.Has("types")) types = ReadTerrainSource(args.Value("types"), 0xFF);
  if (args.Has("decorations")) decorations = ReadTerrainSource(args.Value("decorations"), 0xFFFF);
  const int32_t side = args.Has("types") ? types.side : decorations.side;
  if (args.Has("types") && args.Has("decorations") && types.side != decorations.side)
    throw std::runtime_error("the types cover " + std::to_string(types.side) + " grids a side, the decorations " +
                             std::to_string(decorations.side));
  // A side of 250 with a split of 100 would leave 50 grids over. A split larger than the side
  // fails here as well, because the remainder is then the side itself.
  if (side % split != 0)
    throw std::runtime_error("map side " + std::to_string(side) + " is not a multiple of --split " +
                             std::to_string(split) + ": the last grids would belong to no block");
  std::filesystem::create_directories(out);
  int files = 0;
  if (args.Has("types")) files += WriteBlocks(types, split, 1, out, type_name);
  if (args.Has("decorations")) files += WriteBlocks(decorations, split, 2, out, decoration_name);
  std::cout << "gcpack terrain: " << side << " x " << side << " grids, " << files << " block files of "
            << split << " x " << split << " in " << out << "\n";
  return 0;
}

}  // namespace gcpack
