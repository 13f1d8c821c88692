// The real figures program in a real window on a private virtual display: its window, what
// it draws, its report lines and its keys.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/figure_grid.h"
#include "app/model_file.h"
#include "model/drawn_frames.h"
#include "numerics/sine_table.h"
#include "render/scene.h"
#include "render/sprite.h"
#include "tests/test_folder.h"
#include "tests/window/x_session.h"
#include "window/window_options.h"

namespace {

using namespace std::chrono_literals;

const std::string kBinary = FIGURES_BINARY;
const std::string kSpriteFolder = std::filesystem::path(kBinary).parent_path().string();

// Bounds for waiting on a loaded machine; a healthy run needs a small part of each.
constexpr auto kStartTimeout = 60s;
constexpr auto kRunTimeout = 90s;

class XServer : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(display_.start(error)) << error;
  }
  void TearDown() override { display_.stop(); }
  static inline VirtualDisplay display_;
};

[[maybe_unused]] const auto* const xServer = ::testing::AddGlobalTestEnvironment(new XServer);

// The display takes a client right after the last one left, as one test's program follows
// another's: the server must not start itself afresh in between, resetting the newcomer.
TEST(VirtualDisplay, TakesAClientRightAfterTheLastOneLeft) {
  int refused = 0;
  for (int k = 0; k < 200; ++k) {
    refused += !connectOnce(XServer::display_.name());
  }
  EXPECT_EQ(refused, 0) << "of 200 connections, one after another";
}

// The program under test, started in a folder; its window is titled with its argv[0].
class Figures {
 public:
  // Starts the program (the build's, or another copy) in cwd and waits for its first report
  // lines and its window.
  void start(const std::string& cwd, const std::string& binary = kBinary,
             const std::vector<std::string>& args = {},
             const std::vector<std::string>& environment = {}) {
    std::string asanOptions = "detect_leaks=0";  // the GL and X libraries keep memory at exit
    if (const char* existing = std::getenv("ASAN_OPTIONS")) {
      asanOptions = std::string(existing) + ":" + asanOptions;
    }
    std::string error;
    std::vector<std::string> argv = {binary};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = {"ASAN_OPTIONS=" + asanOptions};
    env.insert(env.end(), environment.begin(), environment.end());
    ASSERT_TRUE(process.start(argv, cwd, env, error)) << error;
    ASSERT_TRUE(process.waitForLines(3, kStartTimeout))
        << "no report lines" << (process.running() ? " (still running)" : " (it has ended)")
        << "; its standard error: " << process.errorOutput() << "; "
        << XServer::display_.diagnosis();
    const auto id = findWindow(binary, kStartTimeout);
    ASSERT_TRUE(id) << "no window titled " << binary << "; " << XServer::display_.diagnosis();
    window = *id;
  }

  // Waits until count more report lines have arrived.
  void run(size_t count) {
    ASSERT_TRUE(process.waitForLines(process.lines().size() + count, kRunTimeout))
        << "the program stopped reporting after " << process.lines().size() << " lines";
  }

  void press(const std::string& key) {
    ASSERT_TRUE(runCommand("xdotool windowfocus --sync " + window + " key " + key))
        << "cannot send " << key;
  }

  Picture capture() {
    auto picture = captureWindow(window);
    EXPECT_TRUE(picture) << "cannot capture window " << window;
    if (!picture) return {};
    EXPECT_EQ(picture->width, 400);
    EXPECT_EQ(picture->height, 400);
    return *picture;
  }

  ChildProcess process;
  std::string window;
};

// A report line: "SCR=" and then only a whole number in digits, '.', 'e', '+', '-', or "inf".
bool isReportLine(const std::string& line) {
  if (line.rfind("SCR=", 0) != 0) return false;
  const std::string number = line.substr(4);
  if (number == "inf") return true;
  if (number.empty() || number.find_first_not_of("0123456789.e+-") != std::string::npos) {
    return false;
  }
  double value = 0.0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  return ec == std::errc() && end == number.data() + number.size();
}

// Every line the program wrote is one report.
void expectOnlyReportLines(const std::vector<std::string>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(isReportLine(lines[i])) << "line " << i + 1 << ": " << lines[i];
  }
}

// Window pixel (column, row from the top) of scene point (x, y, 0): the 45-degree camera at
// (0, -2, 110) looking at (0, -2, 0) in a 400 by 400 window.
std::pair<double, double> pixelOf(double x, double y) {
  const double scale = 1.0 / std::tan(22.5 * std::numbers::pi / 180.0) / 110.0 * 200.0;
  return {200.0 + x * scale, 200.0 - (y + 2.0) * scale};
}
const double kPixelsPerUnit = pixelOf(1.0, 0.0).first - 200.0;

// Pixels in the box [x - left, x + right] by [y - below, y + above] (scene units around the
// scene point) for which the predicate holds.
template <typename Predicate>
int countInBox(const Picture& picture, double x, double y, double left, double right, double below,
               double above, Predicate predicate) {
  const auto [cx, cy] = pixelOf(x, y);
  int count = 0;
  for (int row = static_cast<int>(cy - above * kPixelsPerUnit);
       row <= static_cast<int>(cy + below * kPixelsPerUnit); ++row) {
    for (int col = static_cast<int>(cx - left * kPixelsPerUnit);
         col <= static_cast<int>(cx + right * kPixelsPerUnit); ++col) {
      if (row >= 0 && row < picture.height && col >= 0 && col < picture.width &&
          predicate(picture.at(col, row))) {
        ++count;
      }
    }
  }
  return count;
}

// Mean column of the pixels that are not white.
double meanFigureColumn(const Picture& picture) {
  double sum = 0.0;
  long count = 0;
  for (int row = 0; row < picture.height; ++row) {
    for (int col = 0; col < picture.width; ++col) {
      if (!picture.isWhite(col, row)) {
        sum += col;
        ++count;
      }
    }
  }
  return count > 0 ? sum / count : -1.0;
}

long whitePixels(const Picture& picture) {
  long count = 0;
  for (int row = 0; row < picture.height; ++row) {
    for (int col = 0; col < picture.width; ++col) count += picture.isWhite(col, row);
  }
  return count;
}

// The commonest colour of the opaque pixels of a sprite picture the build wrote.
std::array<int, 3> mainColour(const std::string& fileName) {
  SpriteImage image;
  EXPECT_TRUE(readTga(image, kSpriteFolder + "/" + fileName)) << "cannot read " << fileName;
  std::map<std::array<int, 3>, long> counts;
  const uint32_t bytes = image.bitsPerPixel / 8;
  for (uint32_t i = 0; image.pixels != nullptr && i < image.width * image.height; ++i) {
    const unsigned char* p = image.pixels + i * bytes;
    if (bytes == 3 || p[3] > 127) ++counts[{p[0], p[1], p[2]}];
  }
  std::array<int, 3> best{-1, -1, -1};
  long bestCount = 0;
  for (const auto& [colour, count] : counts) {
    if (count > bestCount) {
      best = colour;
      bestCount = count;
    }
  }
  releasePixels(image);
  return best;
}

auto near(const std::array<int, 3>& colour) {
  return [colour](const uint8_t* p) {
    for (int i = 0; i < 3; ++i) {
      if (std::abs(p[i] - colour[i]) > 12) return false;
    }
    return true;
  };
}

TEST(FiguresWindow, Is400By400AtPosition100And100TitledWithArgv0) {
  Figures figures;
  ASSERT_NO_FATAL_FAILURE(figures.start(kSpriteFolder));
  const auto info = runCommand("xwininfo -id " + figures.window);
  ASSERT_TRUE(info);
  for (const char* line : {"Absolute upper-left X:  100", "Absolute upper-left Y:  100",
                           "Width: 400", "Height: 400", "Map State: IsViewable"}) {
    EXPECT_NE(info->find(line), std::string::npos) << "no '" << line << "' in\n" << *info;
  }
  EXPECT_NE(info->find("\"" + kBinary + "\""), std::string::npos) << *info;
}

TEST(FiguresWindow, DrawsTenByTenFiguresWithTorsoAndHeadOnWhite) {
  const auto torso = mainColour(kSpriteFileNames[0]);
  const auto head = mainColour(kSpriteFileNames[13]);
  Figures figures;
  ASSERT_NO_FATAL_FAILURE(figures.start(kSpriteFolder));
  ASSERT_NO_FATAL_FAILURE(figures.run(30));
  const Picture picture = figures.capture();
  ASSERT_EQ(picture.rgb.size(), 400u * 400u * 3u);

  for (const auto& [col, row] : {std::pair{0, 0}, {399, 0}, {0, 399}, {399, 399}}) {
    EXPECT_TRUE(picture.isWhite(col, row)) << "corner " << col << ", " << row;
  }
  EXPECT_GT(whitePixels(picture), 400 * 400 / 2);

  const auto notWhite = [](const uint8_t* p) { return p[0] != 255 || p[1] != 255 || p[2] != 255; };
  for (int c = 0; c < 10; ++c) {
    for (int r = 0; r < 10; ++r) {
      // The torso hangs from the pivot; the head sits above it.
      const double x = 8.0 * c - 35.0, y = 9.0 * r - 40.0;
      EXPECT_GT(countInBox(picture, x, y, 1.5, 1.5, 3.0, 0.5, notWhite), 0)
          << "nothing drawn at column " << c << ", row " << r;
      EXPECT_GT(countInBox(picture, x, y, 1.5, 1.5, 2.0, 0.5, near(torso)), 0)
          << "no torso at column " << c << ", row " << r;
      EXPECT_GT(countInBox(picture, x, y, 1.2, 1.2, -0.5, 2.0, near(head)), 0)
          << "no head at column " << c << ", row " << r;
    }
  }
  expectOnlyReportLines(figures.process.lines());
  EXPECT_EQ(figures.process.errorOutput(), "");
}

TEST(FiguresWindow, LeftAndRightArrowsSwingTheFiguresToThatSide) {
  Figures figures;
  ASSERT_NO_FATAL_FAILURE(figures.start(kSpriteFolder));
  ASSERT_NO_FATAL_FAILURE(figures.press("Left"));
  ASSERT_NO_FATAL_FAILURE(figures.run(80));
  const Picture left = figures.capture();
  ASSERT_NO_FATAL_FAILURE(figures.press("Right"));
  ASSERT_NO_FATAL_FAILURE(figures.run(80));
  const Picture right = figures.capture();

  EXPECT_NE(left.rgb, right.rgb);
  // Every torso is pushed about its pivot: the figures lean to the side of the arrow.
  EXPECT_LT(meanFigureColumn(left) + 3.0, meanFigureColumn(right));
  expectOnlyReportLines(figures.process.lines());
}

// How many of the hundred figures show their torso and their head, in the pictures' colours.
std::pair<int, int> torsosAndHeads(const Picture& picture) {
  static const auto torso = mainColour(kSpriteFileNames[0]);
  static const auto head = mainColour(kSpriteFileNames[13]);
  int torsos = 0, heads = 0;
  for (int col = 0; col < 10; ++col) {
    for (int row = 0; row < 10; ++row) {
      const double x = 8.0 * col - 35.0, y = 9.0 * row - 40.0;
      torsos += countInBox(picture, x, y, 1.5, 1.5, 2.0, 0.5, near(torso)) > 0;
      heads += countInBox(picture, x, y, 1.2, 1.2, -0.5, 2.0, near(head)) > 0;
    }
  }
  return {torsos, heads};
}

// Pictures missing in the working folder come from the program's own folder: the build's,
// or the one it was installed with. Started from a folder without pictures, it shows them all.
TEST(FiguresWindow, StartedElsewhereItShowsThePicturesOfItsBuild) {
  const std::filesystem::path elsewhere = testFolder() / "elsewhere";
  std::filesystem::create_directory(elsewhere);
  Figures figures;
  ASSERT_NO_FATAL_FAILURE(figures.start(elsewhere.string()));
  ASSERT_NO_FATAL_FAILURE(figures.run(30));
  EXPECT_EQ(torsosAndHeads(figures.capture()), std::make_pair(100, 100));
}

TEST(FiguresWindow, InstalledItShowsItsPicturesFromAnyFolder) {
  const std::filesystem::path prefix = testFolder() / "installed";
  ASSERT_TRUE(runCommand(shellQuote(FIGURES_CMAKE) + " --install " + shellQuote(FIGURES_BUILD_DIR) +
                         " --prefix " + shellQuote(prefix.string()) + " >/dev/null"));
  for (const std::filesystem::path& cwd : {prefix / "bin", testFolder()}) {
    SCOPED_TRACE(cwd);
    Figures figures;
    ASSERT_NO_FATAL_FAILURE(figures.start(cwd.string(), (prefix / "bin" / "figures").string()));
    ASSERT_NO_FATAL_FAILURE(figures.run(30));
    EXPECT_EQ(torsosAndHeads(figures.capture()), std::make_pair(100, 100));
  }
}

// With no pictures in the working folder nor in its own, the program still runs.
TEST(FiguresWindow, WithoutPictureFilesStillOpensSimulatesAndReports) {
  // A copy of the program alone in a folder, started there.
  const std::filesystem::path empty = testFolder() / "empty";
  std::filesystem::create_directory(empty);
  const std::filesystem::path alone = empty / "figures";
  std::filesystem::copy_file(kBinary, alone);
  {
    Figures figures;
    ASSERT_NO_FATAL_FAILURE(figures.start(empty.string(), alone.string()));
    ASSERT_NO_FATAL_FAILURE(figures.run(20));
    EXPECT_TRUE(figures.process.running());
    // Sprites that failed to load have no size: nothing but the white background is drawn.
    const Picture picture = figures.capture();
    EXPECT_EQ(whitePixels(picture), 400 * 400);
    expectOnlyReportLines(figures.process.lines());
    EXPECT_EQ(figures.process.errorOutput(), "");
  }
  std::filesystem::remove_all(empty);
}

// A folder with the build's pictures, one of them replaced by something hostile.
struct DamagedPicture {
  const char* what;
  const char* fileName;
  int width, height;  // the header's claim; 0: a FIFO instead of a file
  size_t bodyBytes;   // pixel bytes actually present
  bool torsoDrawn, headDrawn;
};

void PrintTo(const DamagedPicture& c, std::ostream* out) {
  *out << c.what;
}

class DamagedPictures : public ::testing::TestWithParam<DamagedPicture> {};

TEST_P(DamagedPictures, NeverHideTheOtherFiguresOrStopTheProgram) {
  const DamagedPicture& c = GetParam();
  const std::filesystem::path folder = testFolder() / "damaged";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directory(folder);
  for (const char* name : kSpriteFileNames) {
    std::filesystem::copy_file(kSpriteFolder + "/" + name, folder / name);
  }
  const std::filesystem::path damaged = folder / c.fileName;
  std::filesystem::remove(damaged);
  if (c.width == 0) {
    ASSERT_EQ(mkfifo(damaged.c_str(), 0600), 0);
  } else {
    // An accepted 32-bit header that claims more pixels than follow it.
    std::string bytes = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int v : {c.width, c.height}) {
      bytes += static_cast<char>(v & 0xff);
      bytes += static_cast<char>(v >> 8);
    }
    bytes += static_cast<char>(32);
    bytes += static_cast<char>(8);
    bytes += std::string(c.bodyBytes, '\x7f');
    std::ofstream(damaged, std::ios::binary) << bytes;
  }
  {
    Figures figures;
    ASSERT_NO_FATAL_FAILURE(figures.start(folder.string()));
    ASSERT_NO_FATAL_FAILURE(figures.run(30));
    const Picture picture = figures.capture();
    ASSERT_EQ(picture.rgb.size(), 400u * 400u * 3u);
    EXPECT_GT(whitePixels(picture), 400 * 400 / 2);
    const auto [torsos, heads] = torsosAndHeads(picture);
    EXPECT_EQ(torsos, c.torsoDrawn ? 100 : 0);
    EXPECT_EQ(heads, c.headDrawn ? 100 : 0);
    expectOnlyReportLines(figures.process.lines());
    EXPECT_EQ(figures.process.errorOutput(), "");
  }
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedPictures,
    ::testing::Values(
        DamagedPicture{"torso claiming 65535 by 65535, no pixels", "torso.tga", 65535, 65535, 0,
                       false, true},
        DamagedPicture{"torso cut off in its pixels", "torso.tga", 200, 200, 1000, false, true},
        DamagedPicture{"left foot claiming 4000 by 4000", "leftFoot.tga", 4000, 4000, 64, true,
                       true},
        DamagedPicture{"a FIFO named like the head", "head2.tga", 0, 0, 0, true, false},
        // Whole, but wider than the graphics hold (GL_MAX_TEXTURE_SIZE is 16384 with Mesa's
        // llvmpipe): left out, not a white block over the figures.
        DamagedPicture{"a head wider than the graphics hold", "head2.tga", 16385, 128,
                       size_t{16385} * 128 * 4, true, false}),
    [](const auto& info) {
      return std::string(info.param.fileName).substr(0, 4) + std::to_string(info.index);
    });

class QuitKey : public ::testing::TestWithParam<const char*> {};

TEST_P(QuitKey, EndsTheProgramWithStatusZero) {
  Figures figures;
  ASSERT_NO_FATAL_FAILURE(figures.start(kSpriteFolder));
  ASSERT_NO_FATAL_FAILURE(figures.press(GetParam()));
  const auto status = figures.process.waitForExit(kRunTimeout);
  ASSERT_TRUE(status) << "still running after " << GetParam();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
}

INSTANTIATE_TEST_SUITE_P(Keys, QuitKey, ::testing::Values("q", "Escape"));

TEST(FiguresWindow, GoesOnSimulatingAndDrawingWhenItsOutputIsClosed) {
  Figures figures;
  ASSERT_NO_FATAL_FAILURE(figures.start(kSpriteFolder));
  figures.process.closeOutput();    // as `figures | head -n 3` does after three lines
  std::this_thread::sleep_for(1s);  // let it write into the closed pipe a while

  // Redraws are requested only by the idle stepping: a changing picture shows it goes on.
  const Picture before = figures.capture();
  bool changed = false;
  const auto deadline = std::chrono::steady_clock::now() + kRunTimeout;
  while (!changed && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(200ms);
    changed = figures.capture().rgb != before.rgb;
  }
  EXPECT_TRUE(changed) << "the picture stopped changing";
  EXPECT_TRUE(figures.process.running());
  EXPECT_EQ(figures.process.errorOutput(), "");
}

// --- frames saved by the program ----------------------------------------------------------

// Runs the program in cwd until it has saved frame n, drawn the given way, to file; its wait
// status, and its standard output's lines in lines. With exposed, every window is exposed again
// and again once the program reports (xrefresh), so that the window system asks for redraws
// between those that the simulation asks for.
std::optional<int> saveFrame(const std::string& cwd, const std::string& draw, int64_t n,
                             const std::filesystem::path& file,
                             std::vector<std::string>* lines = nullptr, bool exposed = false,
                             const std::vector<std::string>& more = {}) {
  ChildProcess process;
  std::string error;
  std::vector<std::string> argv = {kBinary,        "--draw",          draw,
                                   "--save-frame", std::to_string(n), file.string()};
  argv.insert(argv.end(), more.begin(), more.end());
  EXPECT_TRUE(process.start(argv, cwd, {"ASAN_OPTIONS=detect_leaks=0"}, error)) << error;
  ChildProcess exposer;
  // Once the program reports, its window is there to be exposed.
  if (exposed && process.waitForLines(1, kStartTimeout)) {
    EXPECT_TRUE(
        exposer.start({"/bin/sh", "-c", "while :; do xrefresh 2>/dev/null; done"}, cwd, {}, error))
        << error;
  }
  const auto status = process.waitForExit(kRunTimeout);
  exposer.stop();
  EXPECT_TRUE(status) << "frame " << n << " not saved in time";
  EXPECT_EQ(process.errorOutput(), "");
  if (lines != nullptr) *lines = process.lines();
  return status;
}

// A PNG file as RGB rows from the top, read by libpng.
std::optional<Picture> readPng(const std::filesystem::path& file) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Picture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
    return std::nullopt;
  }
  return picture;
}

// The frame n that the program saves with the given back end (and options).
Picture savedFrame(const std::string& cwd, const std::string& draw, int64_t n,
                   const std::vector<std::string>& more = {}) {
  const std::filesystem::path file = testFolder() / (draw + "-" + std::to_string(n) + ".png");
  const auto status = saveFrame(cwd, draw, n, file, nullptr, false, more);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
      << "saving frame " << n << " with " << draw;
  const auto picture = readPng(file);
  EXPECT_TRUE(picture) << "no PNG in " << file;
  return picture.value_or(Picture{});
}

struct FrameDifference {
  long pixels = 0;   // that differ at all
  int largest = 0;   // the largest difference of one channel, of 255, but for outline pixels
  long outline = 0;  // that differ by more than 2/255 where one picture shows the background
};

FrameDifference difference(const Picture& a, const Picture& b) {
  FrameDifference d;
  const auto white = [](const std::vector<uint8_t>& rgb, size_t i) {
    return rgb[i] == 255 && rgb[i + 1] == 255 && rgb[i + 2] == 255;
  };
  for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); i += 3) {
    int largest = 0;
    for (size_t c = 0; c < 3; ++c)
      largest = std::max(largest, std::abs(a.rgb[i + c] - b.rgb[i + c]));
    d.pixels += largest > 0;
    if (largest > 2 && white(a.rgb, i) != white(b.rgb, i)) {
      ++d.outline;
    } else {
      d.largest = std::max(d.largest, largest);
    }
  }
  return d;
}

// The batched back end draws the picture of the immediate one, its reference: no channel of any
// pixel differs by more than 1/100 (2 of 255), but for at most two outline pixels a frame, where
// a texel's alpha lies so close to the alpha test's 0.5 that the atlas's texture coordinates,
// a float's rounding away from the picture's own, tip it (frame 50 has one).
void expectTheSamePicture(const std::string& cwd, int64_t n, std::pair<int, int> torsosHeads,
                          const std::vector<std::string>& more = {}) {
  const Picture immediate = savedFrame(cwd, "immediate", n, more);
  const Picture batched = savedFrame(cwd, "batched", n, more);
  ASSERT_EQ(immediate.width, 400);
  ASSERT_EQ(immediate.height, 400);
  ASSERT_EQ(batched.width, 400);
  ASSERT_EQ(batched.height, 400);
  // Not a blank window: the figures are there, with the pictures that loaded.
  EXPECT_EQ(torsosAndHeads(immediate), torsosHeads) << "frame " << n;
  const FrameDifference d = difference(immediate, batched);
  EXPECT_LE(d.largest, 2) << "frame " << n;
  EXPECT_LE(d.outline, 2) << "frame " << n;
  std::cout << "frame " << n << ": " << d.pixels << " of 160000 pixels differ, by at most "
            << d.largest << "/255 but " << d.outline << " on an outline\n";
  ::testing::Test::RecordProperty("frame" + std::to_string(n) + "_pixels_differing",
                                  static_cast<int>(d.pixels));
}

TEST(SavedFrames, BothBackEndsDrawTheSamePicture) {
  // The first frame, the one where the head wobble first turns (61) and a later one.
  for (const int64_t n : {1, 61, 150}) {
    ASSERT_NO_FATAL_FAILURE(expectTheSamePicture(kSpriteFolder, n, {100, 100}));
  }
}

TEST(SavedFrames, BothBackEndsDrawTheSamePictureWithoutTheTorso) {
  // A torso picture that fails to load after its header (200 by 200, its pixels cut off): its
  // sprites are left out of both, the others stay.
  const std::filesystem::path folder = testFolder() / "no-torso";
  std::filesystem::create_directory(folder);
  const char header[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, char(200), 0, char(200), 0, 32, 8};
  std::ofstream(folder / kSpriteFileNames[0], std::ios::binary)
      << std::string(header, sizeof header) << std::string(1000, '\x7f');
  ASSERT_NO_FATAL_FAILURE(expectTheSamePicture(folder.string(), 40, {0, 100}));
  std::filesystem::remove_all(folder);
}

// Frame n is the state after the n-th report (idle call 3n), the same in every run, also in a
// run where the window system asks for redraws in between (which must leave the head wobble as
// it was). A frame a second or so in, for the exposures to come while the program runs.
TEST(SavedFrames, AFrameIsTheSamePictureInEveryRunAfterItsOwnReports) {
  constexpr int64_t n = 600;
  const std::filesystem::path first = testFolder() / "first.png",
                              exposed = testFolder() / "exposed.png",
                              next = testFolder() / "next.png";
  std::vector<std::string> lines;
  ASSERT_TRUE(saveFrame(kSpriteFolder, "batched", n, first, &lines));
  EXPECT_EQ(lines.size(), static_cast<size_t>(n));
  expectOnlyReportLines(lines);
  ASSERT_TRUE(saveFrame(kSpriteFolder, "batched", n, exposed, &lines, true));
  EXPECT_EQ(lines.size(), static_cast<size_t>(n));
  ASSERT_TRUE(saveFrame(kSpriteFolder, "batched", n + 1, next));
  const auto a = readPng(first), b = readPng(exposed), c = readPng(next);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(difference(*a, *b).pixels, 0) << "frame " << n << " exposed differs";
  EXPECT_GT(difference(*a, *c).pixels, 0) << "frames " << n << " and " << n + 1;
}

// --- sessions: holding a figure, pause, step and reset, and their replays ------------------

std::string readText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> textLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The state line that figures-headless reaches replaying the session (with a model, where
// model names its file), its last line.
std::string replayedState(const std::filesystem::path& session, const std::string& model = "") {
  const std::string modelArgs = model.empty() ? "" : " --model " + shellQuote(model);
  const auto out = runCommand(shellQuote(FIGURES_HEADLESS) + modelArgs + " --replay " +
                              shellQuote(session.string()) + " 2>&1");
  if (!out) return "the replay failed";
  const auto lines = textLines(*out);
  return lines.empty() ? "" : lines.back();
}

// Pause, two single steps and a reset at step 30, scripted, then on again (resume: the pause
// key's other name): the session that the window records has each state; the steps moved the
// figures, the reset put them back, and the headless runner replays it to its last state.
TEST(Sessions, PauseStepAndResetWriteTheirStatesAndReplay) {
  const std::filesystem::path session = testFolder() / "keys.session";
  const auto status =
      saveFrame(kSpriteFolder, "batched", 20, testFolder() / "keys.png", nullptr, false,
                {"--record", session.string(), "--key", "30:pause", "--key", "30:step", "--key",
                 "30:step", "--key", "30:reset", "--key", "30:resume", "--key", "45:left"});
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  const std::vector<std::string> lines = textLines(readText(session));
  ASSERT_GE(lines.size(), 11u) << readText(session);
  EXPECT_EQ(lines[0].rfind("figures-session 1 side 10 table ", 0), 0u) << lines[0];
  const std::string start = lines[1].substr(lines[1].rfind(' ') + 1);
  const std::vector<std::string> expected = {
      "29 pause",  "state 29 ", "29 step",           "state 30 ", "30 step",
      "state 31 ", "31 reset",  "state 31 " + start, "31 resume", "44 key left"};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(lines[i + 2].rfind(expected[i], 0), 0u) << "line " << i + 3 << ": " << lines[i + 2];
  }
  EXPECT_NE(lines[3], "state 29 " + start);
  EXPECT_NE(lines[5].substr(9), lines[3].substr(9)) << "a step changed nothing";
  EXPECT_EQ(lines.back().rfind("state 60 ", 0), 0u) << "frame 20 is step 60: " << lines.back();
  EXPECT_EQ(replayedState(session), lines.back());
}

// A session that takes hold of figure 45's torso and pulls it, replayed by the window: the same
// picture with both back ends, the held torso highlighted and the line to the pointer drawn.
TEST(Sessions, AScriptedPullIsTheSamePictureWithBothBackEnds) {
  buildSineTable(kSineTableSize);
  const std::filesystem::path session = testFolder() / "pull.session";
  std::ofstream(session) << "figures-session 1 side 10 table " << sineTableName() << "\n"
                         << "30 grab 45 0 1.5 0.1 -3 3.5\n60 move 4 12\n90 move 10 15\n"
                         << "200 release\n";
  // Frame 50: step 150, the figure held since step 30.
  ASSERT_NO_FATAL_FAILURE(
      expectTheSamePicture(kSpriteFolder, 50, {99, 100}, {"--replay", session.string()}));
  const Picture picture = savedFrame(kSpriteFolder, "batched", 50, {"--replay", session.string()});
  const auto torso = mainColour(kSpriteFileNames[0]);
  std::array<int, 3> tinted;
  // The highlight: the picture's colour mixed with the highlight's, in its alpha's share.
  const float weight = kHighlightColour[3];
  for (int i = 0; i < 3; ++i) {
    tinted[i] = static_cast<int>(std::lround(weight * 255.0f * kHighlightColour[i] +
                                             (1.0f - weight) * static_cast<float>(torso[i])));
  }
  const std::array<int, 3> line = {static_cast<int>(255 * kPullLineColour[0]),
                                   static_cast<int>(255 * kPullLineColour[1]),
                                   static_cast<int>(255 * kPullLineColour[2])};
  // The held torso, tinted, about its pivot (-3, 5); the line up to the pointer at (10, 15).
  EXPECT_GT(countInBox(picture, -3.0, 5.0, 4.0, 4.0, 4.0, 4.0, near(tinted)), 20);
  EXPECT_GT(countInBox(picture, 10.0, 15.0, 1.0, 1.0, 1.0, 1.0, near(line)), 4);
  EXPECT_GT(countInBox(picture, 4.0, 10.0, 6.0, 6.0, 6.0, 6.0, near(line)), 20);
}

// A drag with the mouse, by the window system: the window records the grab of figure 45's
// torso, the moves and the release; after q, the headless runner replays the file to its last
// state, whichever step the drag landed on.
// An xdotool command's words that move the mouse over the window's pixel of scene point (x, y).
std::string mouseTo(const Figures& figures, double x, double y) {
  const auto [col, row] = pixelOf(x, y);
  return " mousemove --window " + figures.window + " " + std::to_string(static_cast<int>(col)) +
         " " + std::to_string(static_cast<int>(row));
}

TEST(Sessions, AMouseDragIsRecordedAndReplaysToItsLastState) {
  const std::filesystem::path session = testFolder() / "drag.session";
  Figures figures;
  ASSERT_NO_FATAL_FAILURE(figures.start(kSpriteFolder, kBinary, {"--record", session.string()}));
  const auto at = [&](double x, double y) { return mouseTo(figures, x, y); };
  std::string drag = "xdotool" + at(-3.0, 3.4) + " mousedown 1";
  for (int i = 1; i <= 8; ++i) drag += " sleep 0.1" + at(-3.0 + i, 3.4 + 1.5 * i);
  drag += " sleep 0.3 mouseup 1";
  ASSERT_TRUE(runCommand(drag)) << drag;
  ASSERT_NO_FATAL_FAILURE(figures.run(3));
  ASSERT_NO_FATAL_FAILURE(figures.press("q"));
  const auto status = figures.process.waitForExit(kRunTimeout);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  const std::string text = readText(session);
  const std::vector<std::string> lines = textLines(text);
  ASSERT_GE(lines.size(), 5u) << text;
  const auto has = [&](const std::string& part) { return text.find(part) != std::string::npos; };
  EXPECT_TRUE(has(" grab 45 0 ") && has(" move ") && has(" release\n")) << text;
  EXPECT_EQ(lines.back().rfind("state ", 0), 0u) << lines.back();
  EXPECT_EQ(replayedState(session), lines.back());
}

// --- grids of any side, and the pace ----------------------------------------------------------

std::string headlessOutput(const std::string& args) {
  return runCommand(shellQuote(FIGURES_HEADLESS) + " " + args).value_or("the runner failed");
}

// A window of another grid steps its figures as figures-headless steps that grid: the session it
// records replays headless to its states, and to the dump of the runner's own run with the same
// keys, byte for byte.
TEST(Grids, TheWindowsGridIsTheRunnersBitForBit) {
  for (const int side : {1, 3, 32}) {
    SCOPED_TRACE(side);
    const std::filesystem::path session = testFolder() / ("grid" + std::to_string(side));
    // Frame 30: step 90, at any speed without waiting.
    const auto status =
        saveFrame(kSpriteFolder, "batched", 30, testFolder() / "grid.png", nullptr, false,
                  {"--grid", std::to_string(side), "--speed", "0.1", "--record", session.string(),
                   "--key", "20:left", "--key", "50:down"});
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    const std::vector<std::string> lines = textLines(readText(session));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("figures-session 1 side " + std::to_string(side) + " ", 0), 0u);
    EXPECT_EQ(lines.back().rfind("state 90 ", 0), 0u) << lines.back();
    EXPECT_EQ(replayedState(session), lines.back());
    const std::string replayed =
        headlessOutput("--replay " + shellQuote(session.string()) + " --quiet --dump -");
    const std::string run =
        headlessOutput("--grid " + std::to_string(side) +
                       " --steps 90 --key 20:left --key 50:down --quiet --dump -");
    EXPECT_EQ(std::count(run.begin(), run.end(), '\n'), side * side);
    EXPECT_TRUE(replayed == run);
  }
}

// --- the command line -----------------------------------------------------------------------

TEST(WindowOptions, TakesOursAndHandsTheToolkitItsOwn) {
  char* argv[] = {const_cast<char*>("figures"),      const_cast<char*>("-display"),
                  const_cast<char*>(":7"),           const_cast<char*>("--draw=immediate"),
                  const_cast<char*>("--save-frame"), const_cast<char*>("12"),
                  const_cast<char*>("out.png"),      const_cast<char*>("-iconic"),
                  const_cast<char*>("--key=9:left"), const_cast<char*>("--key"),
                  const_cast<char*>("4:faster"),     nullptr};
  WindowOptions options;
  std::string error;
  ASSERT_TRUE(parseWindowOptions(11, argv, options, error)) << error;
  ASSERT_EQ(options.keys.size(), 2u);  // in step order
  EXPECT_EQ(options.keys[0].step, 4);
  EXPECT_EQ(options.keys[0].key, Key::kFaster);
  EXPECT_EQ(options.keys[1].step, 9);
  EXPECT_EQ(options.keys[1].key, Key::kLeft);
  EXPECT_EQ(options.draw, DrawMode::kImmediate);
  EXPECT_EQ(options.frame, 12);
  EXPECT_EQ(options.framePath, "out.png");
  ASSERT_EQ(options.toolkitArgs.size(), 5u);
  EXPECT_STREQ(options.toolkitArgs[0], "figures");
  EXPECT_STREQ(options.toolkitArgs[1], "-display");
  EXPECT_STREQ(options.toolkitArgs[2], ":7");
  EXPECT_STREQ(options.toolkitArgs[3], "-iconic");
  EXPECT_EQ(options.toolkitArgs[4], nullptr);

  char* none[] = {const_cast<char*>("figures"), nullptr};
  ASSERT_TRUE(parseWindowOptions(1, none, options, error));
  EXPECT_EQ(options.draw, DrawMode::kBatched);
  EXPECT_EQ(options.frame, 0);
}

TEST(WindowOptions, BadArgumentsAreNamedWithWhatIsWrong) {
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--draw", "fast"}, "--draw 'fast': unknown way of drawing (immediate or batched)"},
      {{"--draw"}, "missing value for --draw"},
      {{"--save-frame", "0", "a.png"}, "--save-frame '0' is out of range"},
      {{"--save-frame", "x", "a.png"}, "--save-frame needs a whole number, not 'x'"},
      {{"--save-frame", "3"}, "--save-frame needs 2 values (N FILE)"},
      {{"--save-frame", "3", ""}, "--save-frame needs a file name after the frame number"},
      {{"--frames", "3"}, "unknown option '--frames'"},
      {{"--key", "0:left"}, "--key '0:left': step 0 is outside 1.."},
      {{"--key", "5:jump"}, "--key '5:jump': unknown key 'jump'"},
      {{"-display"}, "missing value for -display"},
      {{"--grid", "0"}, "--grid '0' is out of range (1 to 100)"},
      {{"--grid", "101"}, "--grid '101' is out of range (1 to 100)"},
      {{"--grid", "ten"}, "--grid needs a whole number, not 'ten'"},
      {{"--speed", "2"}, "--speed '2': unknown speed (fast, 1, 0.5, 0.25 or 0.1)"},
      {{"--speed", "slow"}, "--speed 'slow': unknown speed"},
      {{"stray"}, "unexpected argument 'stray'"},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv = {const_cast<char*>("figures")};
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    WindowOptions options;
    std::string error;
    EXPECT_FALSE(parseWindowOptions(static_cast<int>(argv.size()), argv.data(), options, error))
        << c.message;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Run as a program: the usage, a bad option and a frame that cannot be written end it before
// it opens a window. Each says so in one line on one stream and writes nothing on the other.
TEST(WindowOptions, TheProgramSaysWhatIsWrongAndOpensNoWindow) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* outStart;    // "": nothing at all
    const char* errorStart;  // "": nothing at all
  } cases[] = {
      {{"--help"}, 0, "usage: figures", ""},
      {{"--draw", "fast"}, 2, "", "figures: --draw 'fast': unknown way of drawing"},
      {{"--save-frame", "1", "a.png", "--save-frame", "2", "b.png"},
       2,
       "",
       "figures: --save-frame is given more than once"},
      {{"--save-frame", "1", "/nonexistent-folder/frame.png"},
       1,
       "",
       "figures: cannot write the frame to '/nonexistent-folder/frame.png': No such file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {kBinary};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    ChildProcess process;
    std::string error;
    // No display at all: none is needed to get this far.
    ASSERT_TRUE(process.start(argv, testFolder().string(), {"DISPLAY="}, error)) << error;
    const auto status = process.waitForExit(kStartTimeout);
    ASSERT_TRUE(status) << c.args[0];
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == c.status) << c.args[0];
    const std::string out = process.lines().empty() ? "" : process.lines()[0];
    const std::string err = process.errorOutput();
    if (*c.outStart == '\0') {
      EXPECT_TRUE(process.lines().empty()) << out;
    } else {
      EXPECT_EQ(out.rfind(c.outStart, 0), 0u) << out;
    }
    if (*c.errorStart == '\0') {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(err.rfind(c.errorStart, 0), 0u) << err;
      // One line; after a bad option, the usage.
      const std::string first = err.substr(0, err.find('\n') + 1);
      EXPECT_EQ(err.substr(first.size()).rfind(c.status == 2 ? "usage: figures" : "", 0), 0u);
      if (c.status != 2) {
        EXPECT_EQ(err, first);
      }
    }
  }
  // A frame to standard output, which was closed when the program started: said before it
  // opens a window (with no display), not saved to nowhere.
  const auto said =
      runCommand("cd " + shellQuote(testFolder().string()) + " && DISPLAY= " + shellQuote(kBinary) +
                 " --save-frame 1 /dev/stdout 3>&1 >&- 2>&3; echo $?");
  EXPECT_EQ(said.value_or(""),
            "figures: cannot write the frame to '/dev/stdout': standard output "
            "was closed when the program started\n1\n");
}

// Ended before the frame it was to save (q here): one line says so, status 1, no file.
TEST(SavedFrames, EndingBeforeTheFrameSavesNothingAndSaysSo) {
  const std::filesystem::path file = testFolder() / "never.png";
  Figures figures;
  ASSERT_NO_FATAL_FAILURE(
      figures.start(kSpriteFolder, kBinary, {"--save-frame", "100000000", file.string()}));
  ASSERT_NO_FATAL_FAILURE(figures.press("q"));
  const auto status = figures.process.waitForExit(kRunTimeout);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
  EXPECT_EQ(figures.process.errorOutput(),
            "figures: ended before frame 100000000 was drawn: "
            "nothing saved to '" +
                file.string() + "'\n");
  EXPECT_FALSE(std::filesystem::exists(file));
}

// --- models from files --------------------------------------------------------------------

// A model from a file is drawn from its visual shapes in their colours, each figure at its place
// of the grid (the double pendulum's red and blue links beside each pivot, no picture of the
// built-in figure anywhere), and a session recorded with it replays in the runner to its last
// state.
TEST(Models, AModelFromAFileIsDrawnInItsColoursAndItsSessionReplays) {
  const std::string model = std::string(FIGURES_MODELS) + "/double_pendulum.urdf";
  const std::filesystem::path session = testFolder() / "model.session";
  const Picture picture =
      savedFrame(kSpriteFolder, "batched", 20,
                 {"--model", model, "--record", session.string(), "--key", "10:left"});
  const std::array<int, 3> red = {204, 51, 51}, blue = {51, 77, 204};
  const auto torso = mainColour(kSpriteFileNames[0]);
  int pivotsWithBoth = 0;
  for (int column = 0; column < 10; ++column) {
    for (int row = 0; row < 10; ++row) {
      const double x = 8.0 * column - 35.0, y = 9.0 * row - 40.0;
      pivotsWithBoth += countInBox(picture, x, y, 4.0, 4.0, 4.5, 4.5, near(red)) > 3 &&
                        countInBox(picture, x, y, 4.0, 4.0, 4.5, 4.5, near(blue)) > 3;
    }
  }
  EXPECT_EQ(pivotsWithBoth, 100);
  EXPECT_EQ(countInBox(picture, 0.0, -2.0, 50.0, 50.0, 50.0, 50.0, near(torso)), 0);
  const std::vector<std::string> lines = textLines(readText(session));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_NE(lines[0].find(" model double_pendulum "), std::string::npos) << lines[0];
  EXPECT_EQ(replayedState(session, model), lines.back());
}

// A grid of a model too large for one call of the drawing (chain20 on a grid of 30: 900 figures of
// 480 corners, two calls) is drawn whole: the columns of the second call, the right of the grid,
// as full as those of the first.
TEST(Models, AGridTooLargeForOneCallIsDrawnWhole) {
  const std::string model = std::string(FIGURES_MODELS) + "/chain20.urdf";
  const Picture picture =
      savedFrame(kSpriteFolder, "batched", 3, {"--model", model, "--grid", "30"});
  ASSERT_EQ(picture.width, 400);
  const auto drawn = [&](int from, int to) {
    int count = 0;
    for (int y = 0; y < picture.height; ++y) {
      for (int x = from; x < to; ++x) count += !picture.isWhite(x, y);
    }
    return count;
  };
  // At 13 pixels a cell the links are thinner than a pixel: mostly the joints' dots are seen.
  const int left = drawn(0, 100), right = drawn(300, 400);
  EXPECT_GT(left, 50) << right << " drawn pixels on the right";
  EXPECT_GT(right, left / 2) << left << " drawn pixels on the left";
}

// A body of a file model taken with the mouse: the window pauses after 11 steps (scripted), the
// press lands on the middle of figure 45's lower link where the runner puts it at that step, a
// drag, then on again and let go: the session has the grab of that body, the moves and the release,
// and the runner replays it to its last state; the held link pulled away from where the same
// session without the drag leaves it.
TEST(Models, AMouseDragTakesHoldOfAFileModelsBodyAndReplays) {
  const std::string file = std::string(FIGURES_MODELS) + "/double_pendulum.urdf";
  std::shared_ptr<const Model> model;
  std::string error;
  ASSERT_TRUE(loadModelFile(file, model, error)) << error;
  const auto dump = runCommand(shellQuote(FIGURES_HEADLESS) + " --model " + shellQuote(file) +
                               " --steps 11 --quiet --dump -");
  ASSERT_TRUE(dump);
  const std::vector<std::string> rows = textLines(*dump);
  ASSERT_EQ(rows.size(), 100u);
  double q[2] = {};
  std::istringstream(rows[45]) >> q[0] >> q[1];
  DrawnFrame frames[2];
  const double scale = drawScale(*model);
  double pivotX = 0.0, pivotY = 0.0;
  drawnPivot(*model, 4, 5, kGridSide, pivotX, pivotY);
  drawnFrames(*model, q, pivotX, pivotY, scale, frames);
  double x = 0.0, y = 0.0;
  frames[1].toScene(0.4 * scale, 0.0, x, y);  // the middle of the lower link

  const std::filesystem::path session = testFolder() / "model-drag.session";
  Figures figures;
  ASSERT_NO_FATAL_FAILURE(
      figures.start(kSpriteFolder, kBinary,
                    {"--model", file, "--record", session.string(), "--key", "12:pause"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto at = [&](double sx, double sy) { return mouseTo(figures, sx, sy); };
  std::string drag = "xdotool" + at(x, y) + " mousedown 1";
  for (int i = 1; i <= 5; ++i) drag += " sleep 0.1" + at(x + 1.5 * i, y + i);
  ASSERT_TRUE(runCommand(drag)) << drag;
  ASSERT_NO_FATAL_FAILURE(figures.press("p"));
  ASSERT_NO_FATAL_FAILURE(figures.run(20));
  ASSERT_TRUE(runCommand("xdotool mouseup 1"));
  ASSERT_NO_FATAL_FAILURE(figures.press("q"));
  const auto status = figures.process.waitForExit(kRunTimeout);
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  const std::string text = readText(session);
  const std::vector<std::string> lines = textLines(text);
  ASSERT_GE(lines.size(), 5u) << text;
  const auto has = [&](const std::string& part) { return text.find(part) != std::string::npos; };
  EXPECT_TRUE(has("11 grab 45 1 ") && has(" move ") && has(" release\n")) << text;
  EXPECT_EQ(replayedState(session, file), lines.back());
}

// --- what is recorded survives -----------------------------------------------------------

// A program whose window never opens (no display there) never ran: the session and the stats
// named are left as they were, even a session that it was to replay and record over.
TEST(Recording, AWindowThatNeverOpenedLeavesEveryFileAsItWas) {
  buildSineTable(kSineTableSize);
  const std::filesystem::path session = testFolder() / "kept.session";
  const std::filesystem::path stats = testFolder() / "kept.stats";
  const std::string sessionText =
      "figures-session 1 side 10 table " + sineTableName() + "\n5 key left\n";
  for (const std::string& args :
       {"--record " + shellQuote(session.string()) + " --stats " + shellQuote(stats.string()),
        "--replay " + shellQuote(session.string()) + " --record " + shellQuote(session.string())}) {
    SCOPED_TRACE(args);
    std::ofstream(session) << sessionText;
    std::ofstream(stats) << "old stats\n";
    const auto status = runCommand("cd " + shellQuote(testFolder().string()) + " && DISPLAY=:97 " +
                                   shellQuote(kBinary) + " " + args + " >/dev/null 2>&1; echo $?");
    EXPECT_EQ(status.value_or(""), "1\n");
    EXPECT_EQ(readText(session), sessionText);
    EXPECT_EQ(readText(stats), "old stats\n");
  }
}

// Ctrl-C, SIGTERM and SIGHUP end the program as q does: the session so far is written (its
// inputs, its end state, which the runner replays to) and the stats, and the status says which
// signal it was.
class TerminatingSignal : public ::testing::TestWithParam<int> {};

TEST_P(TerminatingSignal, WritesTheSessionSoFarAndTheStats) {
  const int signal = GetParam();
  const std::filesystem::path session =
      testFolder() / ("signal" + std::to_string(signal) + ".session");
  const std::filesystem::path stats = testFolder() / ("signal" + std::to_string(signal) + ".stats");
  Figures figures;
  ASSERT_NO_FATAL_FAILURE(figures.start(kSpriteFolder, kBinary,
                                        {"--record", session.string(), "--stats", stats.string()}));
  ASSERT_NO_FATAL_FAILURE(figures.press("Left"));
  ASSERT_NO_FATAL_FAILURE(figures.run(3));
  ASSERT_EQ(::kill(figures.process.pid(), signal), 0);
  const auto status = figures.process.waitForExit(kRunTimeout);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + signal)
      << "wait status " << *status;
  const std::string text = readText(session);
  const std::vector<std::string> lines = textLines(text);
  ASSERT_GE(lines.size(), 4u) << text;
  EXPECT_NE(text.find(" key left\n"), std::string::npos) << text;
  EXPECT_EQ(lines.back().rfind("state ", 0), 0u) << lines.back();
  EXPECT_EQ(replayedState(session), lines.back());
  EXPECT_EQ(readText(stats).rfind("frames_per_second ", 0), 0u) << readText(stats);
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminatingSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP));

// The files in a folder of the test's own that stand for the temporary folder.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder,
                                           const std::string& prefix) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  }
  return found;
}

// A session that cannot be written at the end (a full disk: /dev/full) is kept in the temporary
// folder, whole, and the message says where.
TEST(Recording, ASessionThatCannotBeWrittenIsKeptAndTheMessageSaysWhere) {
  const std::filesystem::path temporary = testFolder() / "tmp-unwritable";
  std::filesystem::remove_all(temporary);
  std::filesystem::create_directories(temporary);
  Figures figures;
  ASSERT_NO_FATAL_FAILURE(figures.start(kSpriteFolder, kBinary, {"--record", "/dev/full"},
                                        {"TMPDIR=" + temporary.string()}));
  ASSERT_NO_FATAL_FAILURE(figures.press("Right"));
  ASSERT_NO_FATAL_FAILURE(figures.run(3));
  ASSERT_NO_FATAL_FAILURE(figures.press("q"));
  const auto status = figures.process.waitForExit(kRunTimeout);
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
  const std::vector<std::filesystem::path> kept = filesIn(temporary, "figures-recording-");
  ASSERT_EQ(kept.size(), 1u);
  const std::string said = figures.process.errorOutput();
  EXPECT_EQ(said.rfind("figures: cannot write the session to '/dev/full': ", 0), 0u) << said;
  EXPECT_NE(said.find("; what was recorded is kept in '" + kept[0].string() + "'\n"),
            std::string::npos)
      << said;
  const std::vector<std::string> lines = textLines(readText(kept[0]));
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0].rfind("figures-session 1 side 10 table ", 0), 0u) << lines[0];
  EXPECT_NE(readText(kept[0]).find(" key right\n"), std::string::npos);
  EXPECT_EQ(lines.back().rfind("state ", 0), 0u) << lines.back();
  EXPECT_EQ(replayedState(kept[0]), lines.back());
}

// Killed outright (SIGKILL, as a crash would), the program leaves every input that it recorded in
// the temporary folder; written at the end as it should be, it leaves nothing there.
TEST(Recording, AKilledProgramLeavesEveryInputRecordedInTheTemporaryFolder) {
  const std::filesystem::path temporary = testFolder() / "tmp-killed";
  std::filesystem::remove_all(temporary);
  std::filesystem::create_directories(temporary);
  const std::filesystem::path session = testFolder() / "killed.session";
  std::filesystem::remove(session);
  for (const bool kill : {true, false}) {
    SCOPED_TRACE(kill ? "killed" : "ended with q");
    Figures figures;
    ASSERT_NO_FATAL_FAILURE(figures.start(kSpriteFolder, kBinary, {"--record", session.string()},
                                          {"TMPDIR=" + temporary.string()}));
    ASSERT_NO_FATAL_FAILURE(figures.press("Down"));
    ASSERT_NO_FATAL_FAILURE(figures.run(3));
    if (kill) {
      ::kill(figures.process.pid(), SIGKILL);
    } else {
      ASSERT_NO_FATAL_FAILURE(figures.press("q"));
    }
    ASSERT_TRUE(figures.process.waitForExit(kRunTimeout));
    const std::vector<std::filesystem::path> kept = filesIn(temporary, "figures-recording-");
    if (!kill) {
      EXPECT_TRUE(kept.empty());
      EXPECT_NE(readText(session).find(" key down\n"), std::string::npos);
      continue;
    }
    EXPECT_FALSE(std::filesystem::exists(session));
    ASSERT_EQ(kept.size(), 1u);
    const std::string text = readText(kept[0]);
    EXPECT_EQ(text.rfind("figures-session 1 side 10 table ", 0), 0u) << text;
    EXPECT_NE(text.find(" key down\n"), std::string::npos) << text;
    std::filesystem::remove(kept[0]);
  }
}

}  // namespace

// --- the instruments' panel -----------------------------------------------------------------

// The panel is drawn over the top left of the window where it is shown (--panel), and nowhere
// without it; it changes nothing else: the figures right of it are the same pixels either way.
TEST(Panel, IsDrawnWhereShownAndDisturbsNothing) {
  const std::string model = std::string(FIGURES_MODELS) + "/double_pendulum.urdf";
  const std::vector<std::string> options = {"--model", model, "--spread", "0.02"};
  std::vector<std::string> withPanel = options;
  withPanel.push_back("--panel");
  const Picture shown = savedFrame(kSpriteFolder, "batched", 20, withPanel);
  const Picture hidden = savedFrame(kSpriteFolder, "batched", 20, options);
  ASSERT_EQ(shown.width, hidden.width);
  ASSERT_EQ(shown.height, hidden.height);
  // Its title and first lines of text: dark pixels, which the figures do not have.
  const auto darkIn = [](const Picture& p, int x0, int y0, int x1, int y1) {
    int dark = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint8_t* c = p.at(x, y);
        dark += c[0] < 30 && c[1] < 30 && c[2] < 30;
      }
    }
    return dark;
  };
  EXPECT_GT(darkIn(shown, 8, 8, 300, 70), 200);
  EXPECT_LT(darkIn(hidden, 8, 8, 300, 70), 20);
  int differ = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 345; x < shown.width; ++x) {
      differ += std::memcmp(shown.at(x, y), hidden.at(x, y), 3) != 0;
    }
  }
  EXPECT_EQ(differ, 0);
}

// The forces' arrows (--forces): Left pushes the root joint of every figure, and the selected
// one, figure 0 (column 0, row 0), shows the push as a green arc at its pivot; without the
// option, no such green anywhere.
TEST(Panel, TheKeysTorqueIsDrawnAtTheSelectedFiguresJoint) {
  const std::array<int, 3> green = {26, 140, 38};
  const std::vector<std::string> keys = {"--key", "5:left"};
  std::vector<std::string> withForces = keys;
  withForces.push_back("--forces");
  const Picture shown = savedFrame(kSpriteFolder, "batched", 20, withForces);
  const Picture hidden = savedFrame(kSpriteFolder, "batched", 20, keys);
  const double x = 8.0 * 0 - 35.0, y = 9.0 * 0 - 40.0;
  EXPECT_GT(countInBox(shown, x, y, 2.0, 2.0, 2.0, 2.0, near(green)), 10);
  EXPECT_EQ(countInBox(hidden, 0.0, -2.0, 50.0, 50.0, 50.0, 50.0, near(green)), 0);
}

// A session with every kind of setting, replayed by the window while it records: the session
// that the window writes has the states it reached, and the runner replays that one through every
// state to the same end.
TEST(Sessions, SettingsReplayInTheWindowAsInTheRunner) {
  buildSineTable(kSineTableSize);
  const std::filesystem::path given = testFolder() / "settings_given.session";
  const std::filesystem::path recorded = testFolder() / "settings_recorded.session";
  std::ofstream(given) << "figures-session 1 side 10 table " << sineTableName() << "\n"
                       << "10 gravity 0.5\n20 damping 0.5\n20 keys 3\n20 key left\n30 pause\n"
                       << "30 joint 4 1 0.7\n30 resume\n45 reset\n50 gravity 2\n55 key right\n"
                       << "70 key left\n";
  // Frame 22 is step 66, before the session's end (where the window pauses).
  const auto status =
      saveFrame(kSpriteFolder, "batched", 22, testFolder() / "settings.png", nullptr, false,
                {"--replay", given.string(), "--record", recorded.string()});
  ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  const std::string text = readText(recorded);
  const std::vector<std::string> lines = textLines(text);
  ASSERT_GE(lines.size(), 12u) << text;
  EXPECT_NE(text.find("30 joint 4 1 0.69999999999999996\n"), std::string::npos) << text;
  EXPECT_EQ(lines.back().rfind("state 66 ", 0), 0u) << lines.back();
  EXPECT_EQ(replayedState(recorded), lines.back());
}
