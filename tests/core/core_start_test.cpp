/*
 * Checks what the engine sets up when it starts: record defaults, window, modules, outside
 * libraries and cursors. The fixture has already started the engine, so tests that need a window
 * of their own close the first one and then call CreateAppWindow. Module order is observed by
 * replacing the module table with fakes that log into one shared list. The outside library test
 * does without the fixture, because its libraries must be named before EngineStart.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <string>
#include <vector>

#include "core_fixture.h"
#include "support/cursor_builder.h"

using namespace quillon;

namespace {

TEST_F(CoreTest, StartUpGivesTheRecordItsDefaultsAndOpensTheWindow) {
    EXPECT_EQ(record().cameraPassCount, 1u);
    EXPECT_EQ(record().inkColour, 0xFFFFFFFFu);
    EXPECT_EQ(record().paperColour, 0u);
    EXPECT_EQ(record().exitOnEscape, 1);
    EXPECT_EQ(record().cursorShown, 1);
    // The handler is a pointer to an error cell, and 0 in the cell means that the start raised
    // nothing.
    ASSERT_NE(record().errorHandler, nullptr);
    EXPECT_EQ(*record().errorHandler, 0);
    EXPECT_EQ(record().windowMode, 1);
    EXPECT_EQ(record().windowWidth, 640);
    EXPECT_EQ(record().windowHeight, 480);
    EXPECT_EQ(record().displayDepth, 32);
    EXPECT_NE(record().allocate, nullptr);
    EXPECT_NE(record().findMedia, nullptr);
    EXPECT_NE(record().pumpMessages, nullptr);
    EXPECT_TRUE(state().drawingEnabled);
    int w = 0, h = 0;
    ASSERT_TRUE(platform::GetClientSize(record().window, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    int screenW = 0, screenH = 0;
    ASSERT_TRUE(platform::GetScreenSize(&screenW, &screenH));
    // The default window is centred: on a screen 1280 wide it would start at (1280 - 640) / 2 =
    // 320.
    EXPECT_EQ(record().windowX, (screenW - 640) / 2);
    EXPECT_EQ(record().windowY, (screenH - 480) / 2);
    EXPECT_EQ(platform::GetWindowTitle(record().window), "");
}

// Mode 0 keeps the requested 320 x 200, mode 2 takes the work area, and modes 3, 4 and 7 take the
// whole screen. The requested width is still kept as the display width in each case.
TEST_F(CoreTest, WindowModesChooseSizeAndPosition) {
    int screenW = 0, screenH = 0, workW = 0, workH = 0;
    ASSERT_TRUE(platform::GetScreenSize(&screenW, &screenH));
    ASSERT_TRUE(platform::GetWorkAreaSize(&workW, &workH));
    struct Case {
        int mode, width, height, x, y;
    } cases[] = {
        {0, 320, 200, 0, 0},
        {2, workW, workH, 0, 0},
        {3, screenW, screenH, 0, 0},
        {4, screenW, screenH, 0, 0},
        {7, screenW, screenH, 0, 0},
    };
    for (const Case& c : cases) {
        // The engine is shut down before every case, so that CreateAppWindow opens a new window
        // and does not adopt the one before.
        CloseEngineWindow();
        ASSERT_EQ(CreateAppWindow(c.mode, 320, 200, 32, nullptr, "Mode test"), 0) << c.mode;
        EXPECT_EQ(record().windowMode, c.mode);
        EXPECT_EQ(record().windowWidth, c.width) << c.mode;
        EXPECT_EQ(record().windowHeight, c.height) << c.mode;
        EXPECT_EQ(record().windowX, c.x) << c.mode;
        EXPECT_EQ(record().displayWidth, 320) << c.mode;
        EXPECT_EQ(platform::GetWindowTitle(record().window), "Mode test");
    }
}

TEST_F(CoreTest, NullTitleGivesTheDefaultTitle) {
    CloseEngineWindow();
    ASSERT_EQ(CreateAppWindow(1, 200, 100, 32, nullptr, nullptr), 0);
    EXPECT_EQ(platform::GetWindowTitle(record().window), "Quillon Application");
}

TEST_F(CoreTest, ASuppliedWindowGetsTheEngineWindowProcedure) {
    CloseEngineWindow();
    // The host's own procedure answers everything with 77 and never stops the program, so only the
    // engine's procedure can make the close message end it.
    auto own = [](std::uintptr_t, std::uint32_t, std::uintptr_t, std::intptr_t) -> std::intptr_t { return 77; };
    ASSERT_TRUE(platform::RegisterWindowClass("host class", own, nullptr));
    platform::WindowHandle host = platform::CreateWindow("host class", "host", platform::kStyleOverlapped, 0, 0, 100, 100, 0);
    ASSERT_NE(host, 0u);
    // A window already in the record when CreateAppWindow runs is adopted, and no new one is
    // created.
    record().window = host;
    ASSERT_EQ(CreateAppWindow(1, 100, 100, 32, nullptr, "ignored"), 0);
    EXPECT_EQ(record().window, host);
    platform::SendMessage(host, platform::kMsgClose, 0, 0);
    EXPECT_FALSE(IsAppRunning());
}

// Fake modules that record the order and arguments of their calls.
std::vector<std::string> calls;
// Markers that are only compared and never followed, so any two different values other than null
// would do.
void* const kDisplayLib = reinterpret_cast<void*>(0x10);
void* const kImageLib = reinterpret_cast<void*>(0x20);

// The table takes plain function pointers, so the lambdas cannot capture the name. Each N gives
// its own static moduleName instead, and two fakes with the same N would both log the name set
// last.
template <int N>
core::ModuleEntry Fake(const char* name) {
    static const char* moduleName;
    moduleName = name;
    core::ModuleEntry m;
    // Logs " d" when the first argument is the display library and " i" when the second is the
    // image library. The other two arguments are not logged.
    m.construct4 = [](void* a, void* b, void*, void*) {
        calls.push_back(std::string(moduleName) + (a == kDisplayLib ? " d" : "") + (b == kImageLib ? " i" : ""));
    };
    m.setErrorHandler = [](void* cell) { calls.push_back(std::string(moduleName) + (cell ? " cell" : " nocell")); };
    m.passCoreData = [](void* r) { calls.push_back(std::string(moduleName) + (r ? " record" : " norecord")); };
    m.destruct = [] { calls.push_back(std::string("~") + moduleName); };
    return m;
}

// Runs construction twice and destruction in its two phases, and compares the log as a whole, so a
// module moved, added or left out shows up as a difference.
TEST_F(CoreTest, ModulesAreConstructedAndDestroyedInTheFixedOrder) {
    core::ModuleTable& t = core::Modules();
    // The built modules the engine's start made go first, as a shutdown would end them.
    core::DestroyModules(1);
    core::DestroyModules(2);
    t.drawing2D = Fake<2>("2d");
    t.text = Fake<1>("text");
    t.images = Fake<4>("images");
    t.sprites = Fake<3>("sprites");
    t.input = Fake<5>("input");
    t.system = Fake<6>("system");
    t.sound = Fake<26>("sound");
    t.music = Fake<27>("music");
    t.file = Fake<7>("file");
    t.ftp = Fake<8>("ftp");
    t.memblocks = Fake<9>("memblocks");
    t.animation = Fake<11>("animation");
    t.bitmaps = Fake<10>("bitmaps");
    t.multiplayer = Fake<12>("multiplayer");
    t.camera = Fake<14>("camera");
    t.light = Fake<16>("light");
    t.matrix = Fake<15>("matrix");
    t.objects = Fake<13>("objects");
    t.world = Fake<17>("world");
    t.vectors = Fake<20>("vectors");
    t.particles = Fake<18>("particles");
    // The three parts are logged as one sum, and the expected entry is 0.
    t.imageSetColorKey = [](int r, int g, int b) { calls.push_back("colour key " + std::to_string(r + g + b)); };
    record().displayLibrary = kDisplayLib;
    record().imageLibrary = kImageLib;
    // ConstructModules passes over the text module while its flag is set, so the flag is cleared
    // to see the module constructed once.
    record().present[kFlagText] = 0;  // the engine's start has built text already
    calls.clear();

    core::ConstructModules(nullptr);

    // Each module is constructed before it gets the cell and then the record, except that sprites
    // get the record first. The colour key is set once images are complete and before sprites are
    // constructed. Modules without " d" were not given the display library.
    std::vector<std::string> expected = {
        "2d d", "2d cell", "2d record", "text d", "text cell", "text record",
        "images d", "images cell", "images record", "colour key 0",
        "sprites d i", "sprites record", "sprites cell",
        "input", "input cell", "input record", "system", "system cell", "system record",
        "sound", "sound cell", "sound record", "music", "music cell", "music record",
        "file", "file cell", "file record", "ftp", "ftp cell", "ftp record",
        "memblocks", "memblocks cell", "memblocks record", "animation", "animation cell", "animation record",
        "bitmaps", "bitmaps cell", "bitmaps record", "multiplayer", "multiplayer cell", "multiplayer record",
        "camera d i", "camera cell", "camera record", "light d", "light cell", "light record",
        "matrix d i", "matrix cell", "matrix record", "objects d i", "objects cell", "objects record",
        "world d i", "world cell", "world record", "vectors d", "vectors cell", "vectors record",
        "particles d i", "particles cell", "particles record"};
    EXPECT_EQ(calls, expected);

    for (int flag = 0; flag < kModuleFlagCount; ++flag) {
        // These flags belong to no module in this table and must stay 0 after construction.
        bool never = flag == 19 || (flag >= 21 && flag <= 25) || flag >= 28;
        EXPECT_EQ(record().present[flag], never ? 0 : 1) << "flag " << flag;
    }

    // A second run constructs every module again except the text module.
    calls.clear();
    // The text flag is now set by the first run, so text is left out while 2d is constructed
    // again.
    core::ConstructModules(nullptr);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "text d"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "2d d"), 1);

    calls.clear();
    core::DestroyModules(1);
    core::DestroyModules(2);  // while the display is ready
    // This is not the construction order reversed: camera, for example, ends before light, matrix
    // and objects. Sprites, images, text and 2d come last.
    EXPECT_EQ(calls, (std::vector<std::string>{"~vectors", "~camera", "~light", "~matrix", "~objects", "~world",
                                               "~particles", "~multiplayer", "~bitmaps", "~animation", "~memblocks",
                                               "~ftp", "~file", "~system", "~input", "~sound", "~music", "~sprites",
                                               "~images", "~text", "~2d"}));
    calls.clear();
    // Without a ready display the second phase calls no destructor at all. The flag is set back
    // afterwards because the fixture still has to shut the engine down.
    state().displayReady = false;
    core::DestroyModules(2);
    EXPECT_TRUE(calls.empty());
    state().displayReady = true;
    // The table is emptied before it is filled, so that no fake is left in a slot the filling does
    // not touch.
    core::Modules() = core::ModuleTable{};
    core::FillModuleTable(core::Modules());  // the built modules, for the shutdown
}

// Flags outside the list must be 0, so a newly built module needs its flag added here.
TEST_F(CoreTest, OnlyBuiltModulesAreMarkedPresent) {
    EXPECT_TRUE(state().displayReady);
    for (int flag = 0; flag < kModuleFlagCount; ++flag) {
        bool built = flag == kFlagDisplay || flag == kFlagInput || flag == kFlagImages || flag == kFlagSprites ||
                     flag == kFlagDrawing2D || flag == kFlagBitmaps || flag == kFlagText || flag == kFlagSound ||
                     flag == kFlagMusic || flag == kFlagVectors || flag == kFlagLight ||
                     flag == kFlagCamera || flag == kFlagObjects || flag == kFlagMemblocks || flag == kFlagSystem ||
                     flag == kFlagAnimation || flag == kFlagFile || flag == kFlagFtp || flag == kFlagMultiplayer;
        EXPECT_EQ(record().present[flag], built ? 1 : 0) << flag;
    }
}

// Opening a library that is already loaded yields the same instance, so the test can read the
// state that the engine's own calls left in it. The handle is held until the test ends, which
// keeps that state loaded.
struct OutsideModuleLibrary {
    void* handle = dlopen(QUILLON_TEST_OUTSIDE_MODULE, RTLD_NOW);
    // The symbol is cast to F unchecked, so the caller must give the function's exact type.
    template <typename F>
    F Get(const char* name) { return reinterpret_cast<F>(dlsym(handle, name)); }
    ~OutsideModuleLibrary() { dlclose(handle); }
};

TEST(OutsideModules, AreFoundByTheirDecoratedNamesAndConstructed) {
    OutsideModuleLibrary lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    lib.Get<void (*)()>("TestOutsideReset")();
    // A slot is accepted with 1. It is refused with 0 if the library cannot be opened, as for slot
    // 2, or if the index is above 4, as for slot 5.
    ASSERT_EQ(SetOutsideModuleLibrary(0, QUILLON_TEST_OUTSIDE_MODULE), 1);
    ASSERT_EQ(SetOutsideModuleLibrary(1, QUILLON_TEST_OUTSIDE_MODULE), 1);
    ASSERT_EQ(SetOutsideModuleLibrary(4, QUILLON_TEST_OUTSIDE_MODULE), 1);
    EXPECT_EQ(SetOutsideModuleLibrary(2, "/nonexistent/module.so"), 0);
    EXPECT_EQ(SetOutsideModuleLibrary(5, QUILLON_TEST_OUTSIDE_MODULE), 0);

    EngineStart();
    CoreRecord& r = *GetCoreRecord();
    EXPECT_EQ(r.present[kFlagOutsideA], 1);
    EXPECT_EQ(r.present[kFlagOutsideB], 1);  // marked, never constructed
    EXPECT_EQ(r.present[kFlagOutsideC], 0);
    EXPECT_EQ(r.present[kFlagOutsideD], 0);
    // Only the slots that were accepted are marked: 0, 1 and 4 here.
    EXPECT_EQ(r.present[kFlagOutsideE], 1);
    int calls = lib.Get<int (*)()>("TestOutsideCalls")();
    // The library reports its calls as a set of bits. The first mask needs all of 1, 2, 16 and 32,
    // together 51, and the second allows none of 4, 8 and 128. Other bits are not checked, so 51 +
    // 64 = 115 would pass too.
    EXPECT_EQ(calls & (1 | 2 | 16 | 32), 1 | 2 | 16 | 32);  // both constructors, cell and record
    EXPECT_EQ(calls & (4 | 8 | 128), 0);                   // never destroyed; B never constructed
    // The library must hold the very same cell and record as the engine, not copies of them.
    EXPECT_EQ(lib.Get<void* (*)()>("TestOutsideErrorCell")(), r.errorHandler);
    EXPECT_EQ(lib.Get<void* (*)()>("TestOutsideCoreRecord")(), &r);
    EXPECT_NE(core::Modules().outsideAUpdate, nullptr);
    EXPECT_NE(core::Modules().outside[1].construct4, nullptr);

    // The editor module receives set-text messages once an editor has embedded the program.
    r.editorModule = lib.handle;
    std::string title = platform::GetWindowTitle(r.window);
    // This text is taken as a command: the number after the bar becomes the parent window. From
    // then on set-text messages go to the editor module, and the window title stays as it was read
    // above.
    platform::SetWindowText(r.window, "PARENT|99");
    EXPECT_EQ(r.parentWindow, 99u);
    EXPECT_EQ(platform::SetWindowText(r.window, "Level 2"), 0);
    EXPECT_STREQ(lib.Get<const char* (*)()>("TestEditorText")(), "Level 2");
    EXPECT_EQ(platform::GetWindowTitle(r.window), title);

    platform::WindowHandle window = r.window;
    ShutdownEngine();
    platform::DestroyWindow(window);
    DrainMessages();
    // A null path empties a slot and counts as success. The slots are emptied so that a later
    // start in this process does not pick the library up again.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(SetOutsideModuleLibrary(i, nullptr), 1);
}

}  // namespace

namespace {

// Puts one good and one broken cursor file in a scratch folder and opens a window from there. A
// missing pointer file leaves its entry null, while a broken wait cursor is replaced.
TEST_F(CoreTest, CursorFilesInTheWorkingFolderAreUsedAndBadOnesFallBack) {
    namespace fs = std::filesystem;
    fs::path folder = fs::temp_directory_path() / ("quillon-cursors-" + std::to_string(getpid()));
    fs::create_directories(folder);
    auto good = quillon::testing::MakeCursor(32, 1, 1, 1);
    auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        // The stream is a temporary that closes at the end of the statement, so the bytes are on
        // file before the engine looks for them.
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(bytes.size()));
    };
    write("pointer5.cur", good);
    // A cursor header that announces one image, whose entry breaks off after two bytes.
    write("hourglass.cur", {0, 0, 2, 0, 1, 0, 32, 32});  // cut short
    fs::path previous = fs::current_path();
    // The files are looked up by relative name, so the folder must be current while the window is
    // created. It is changed back straight afterwards, since it applies to the whole process.
    fs::current_path(folder);
    CloseEngineWindow();
    ASSERT_EQ(CreateAppWindow(1, 100, 100, 32, nullptr, "cursors"), 0);
    fs::current_path(previous);
    fs::remove_all(folder);

    // The table starts at pointer number 2, so pointer5.cur lands at index 3. No file exists for
    // number 6, so index 4 is null.
    EXPECT_NE(state().pointerCursors[5 - 2], nullptr);
    EXPECT_EQ(state().pointerCursors[6 - 2], nullptr);
    EXPECT_NE(state().waitCursor, nullptr);  // the system's wait cursor stands in
    // setCursor takes the pointer number, not the table index: 5 selects entry 3.
    record().setCursor(5);
    EXPECT_EQ(state().currentCursor, state().pointerCursors[3]);
}

}  // namespace
