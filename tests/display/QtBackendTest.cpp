// The Qt backend on Qt's offscreen platform: keys, close requests, clipboard and snapshots, the
// viewing keys and what the true-shape view and the status line paint.
#include "display/QtBackend.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "display/AspectView.h"
#include "display/Backends.h"
#include "display/ClipboardDib.h"
#include "display/HeadlessBackend.h"
#include "display/ImageWindow.h"
#include "display/Snapshot.h"
#include "tests/support/CapturedConsole.h"

namespace quorvix {
namespace {

using test::CapturedConsole;

// Gives each test a live Qt window on a 9 x 4 picture, opened through openDisplayBackend and
// ImageWindow as a run would do it. Tests feed it key events and then look at the backend, the
// window, the clipboard or the captured console text.
class OffscreenWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt picks its platform when the application object is created, so the variable has to be
        // set before the backend opens.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        backend = openDisplayBackend({}, captured.console(), captured.console());
        // Opening can fall back to a headless backend. This stops the set-up in that case, and the
        // later static_casts to QtBackend depend on it.
        ASSERT_NE(dynamic_cast<QtBackend*>(backend.get()), nullptr);
        // Width 18 is twice the picture's 9 and height 0 stands for its own 4, so the client area
        // is 18 x 4 and each column shows twice.
        window = std::make_unique<ImageWindow>(*backend, 3, "0.32 s", 18, 0);
        window->begin(picture);
        // The pixels are written after begin, because the window keeps reading this same picture.
        // The largest value is 0x009121B3, at (8, 3), so the top byte stays 0 and pixels can be
        // compared without a mask on this side.
        for (std::int32_t y = 0; y < 4; ++y)
            for (std::int32_t x = 0; x < 9; ++x) picture.putPixel(x, y, 0x00102030u * static_cast<std::uint32_t>(x + 1) + static_cast<std::uint32_t>(y));
        window->present(Presented{picture});
        pumpSome();
    }

    bool pumpSome() {
        bool quit = false;
        // The pump stands first in the condition, so all five passes run even after one has
        // reported the quit. With the operands swapped, the passes after it would be skipped.
        for (int i = 0; i < 5; ++i) quit = backend->pump() || quit;
        return quit;
    }
    // Expects a single top-level window in the whole application, so a test that opens another
    // backend has to destroy the old one first. A closed window still counts here, because closing
    // hides it without destroying it.
    QWindow& qtWindow() {
        const auto windows = QGuiApplication::topLevelWindows();
        EXPECT_EQ(windows.size(), 1);
        return *windows.front();
    }
    void sendKey(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {},
                 bool autoRepeat = false) {
        QKeyEvent event(type, key, modifiers, text, autoRepeat);
        // sendEvent delivers the event before it returns, so its effect can be checked without a
        // pump and the event may live on the stack. The tests that need the pump to deliver a key
        // use postEvent instead, which takes ownership of a heap event.
        QCoreApplication::sendEvent(&qtWindow(), &event);
    }
    // With Ctrl held, the C key carries control character 3 as its text instead of a letter.
    void pressCtrlC() { sendKey(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QString(QChar(3))); }

    // Members are destroyed in reverse order: first the window, which refers to the backend, then
    // the backend, and last the picture and the console they use. Reordering these lines would
    // change that.
    CapturedConsole captured;
    Picture picture{9, 4};  // the window reads it for as long as it lives
    std::unique_ptr<DisplayBackend> backend;
    std::unique_ptr<ImageWindow> window;
};

TEST_F(OffscreenWindow, WindowHasTheTitleAndTheRequestedClientArea) {
    EXPECT_EQ(qtWindow().title().toStdString(), "Quorvix CVBS-Image-Grabber  [Mode 3 : 9 x 4; 0.32 s]");
    EXPECT_EQ(qtWindow().size(), QSize(18, 4));
    EXPECT_TRUE(qtWindow().isVisible());
    EXPECT_TRUE(backend->present(picture));
}

TEST_F(OffscreenWindow, EscEndsThePumpInTheSamePass) {
    EXPECT_FALSE(pumpSome());
    // Queued like a key press from the window system, so the pump delivers it and the close it posts.
    QCoreApplication::postEvent(&qtWindow(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27))));
    // A single pass has to be enough here, so pumpSome with its five passes would hide a close
    // that arrives one pass late.
    EXPECT_TRUE(backend->pump());
    EXPECT_FALSE(qtWindow().isVisible()) << "the window is gone";
    EXPECT_FALSE(backend->present(picture)) << "nothing to draw into any more";
}

TEST_F(OffscreenWindow, CloseRequestOfTheWindowSystemEndsThePump) {
    EXPECT_TRUE(qtWindow().close());
    // The quit is a lasting state and not an event used up by the first pump, so a caller that
    // misses one result still sees the next.
    EXPECT_TRUE(backend->pump());
    EXPECT_TRUE(backend->pump()) << "the quit stays posted";
}

// C without Ctrl is among these keys, and the empty console text shows that it did not copy.
TEST_F(OffscreenWindow, OtherKeysDoNothing) {
    sendKey(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    sendKey(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "c");
    sendKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_FALSE(pumpSome());
    EXPECT_EQ(captured.text(), "");
}

// The clipboard offers the same picture in two forms: an image for programs that take one, and the
// bytes of a BMP file. The copy happens while the key event is handled, so no pump is needed
// before the checks.
TEST_F(OffscreenWindow, CtrlCPutsThePictureOnTheClipboardAsImageAndBmp) {
    pressCtrlC();
    EXPECT_EQ(captured.text(), "(Clipboard-Copy done)\n");
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasImage());
    const QImage image = qvariant_cast<QImage>(data->imageData());
    ASSERT_EQ(image.size(), QSize(9, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(image.pixel(x, y) & 0x00FFFFFFu, picture.pixel(x, y)) << x << "," << y;
    const QByteArray bmp = data->data("image/bmp");
    // The BMP form must match bmpFileFromDib byte for byte. For 9 x 4 that is 14 + 40 + 28 * 4 =
    // 166 bytes, as a row's 27 bytes are padded to 28.
    const auto expected = bmpFileFromDib(clipboardDib(picture));
    ASSERT_EQ(static_cast<std::size_t>(bmp.size()), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reinterpret_cast<const std::uint8_t*>(bmp.constData())));
    EXPECT_FALSE(pumpSome()) << "copying does not close";
}

TEST_F(OffscreenWindow, SecondCopyReplacesTheFirst) {
    pressCtrlC();
    // The change is made without a present, so the second copy must read the picture at the moment
    // of the key press and not an image kept from the first copy or the last repaint.
    picture.putPixel(8, 3, 0x00ABCDEFu);
    pressCtrlC();
    EXPECT_EQ(captured.text(), "(Clipboard-Copy done)\n(Clipboard-Copy done)\n");
    const QImage image = qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
    EXPECT_EQ(image.pixel(8, 3), 0xFFABCDEFu);
}

// A key reads as down from its first real press to its real release, however often it is queried.
// The release and press pairs in between carry the auto-repeat mark and must not look like the
// user letting go.
TEST_F(OffscreenWindow, ArrowKeysIgnoreAutoRepeat) {
    EXPECT_FALSE(backend->queryKey(ArrowKey::Left));
    sendKey(QEvent::KeyPress, Qt::Key_Left);
    // Held keys repeat as release and press pairs marked auto-repeat: still down.
    sendKey(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, {}, true);
    sendKey(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier, {}, true);
    sendKey(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, {}, true);
    EXPECT_TRUE(backend->queryKey(ArrowKey::Left));
    EXPECT_TRUE(backend->queryKey(ArrowKey::Left));
    EXPECT_FALSE(backend->queryKey(ArrowKey::Right));
    sendKey(QEvent::KeyRelease, Qt::Key_Left);
    EXPECT_FALSE(backend->queryKey(ArrowKey::Left));

    // Pressed and released before anyone asks: the press is remembered, reported by the next query
    // and then forgotten. Without that memory a short tap between two queries would be lost.
    sendKey(QEvent::KeyPress, Qt::Key_Right);
    sendKey(QEvent::KeyRelease, Qt::Key_Right);
    sendKey(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, {}, true);  // a stray repeat is no new press
    EXPECT_TRUE(backend->queryKey(ArrowKey::Right));
    EXPECT_FALSE(backend->queryKey(ArrowKey::Right));
    EXPECT_FALSE(pumpSome());
}

TEST_F(OffscreenWindow, ViewingKeysToggleInEitherCaseButNotWithCtrlNorWhenRepeated) {
    auto& qt = static_cast<QtBackend&>(*backend);
    const PictureWindow& view = *qt.pictureWindow();
    EXPECT_FALSE(view.trueShape()) << "the mode's stretch by default";
    EXPECT_FALSE(view.statusShown()) << "no status line by default";
    sendKey(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_TRUE(view.trueShape());
    sendKey(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a", true);  // held: no flicker
    EXPECT_TRUE(view.trueShape());
    sendKey(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A");
    EXPECT_FALSE(view.trueShape());
    sendKey(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    EXPECT_FALSE(view.trueShape());

    sendKey(QEvent::KeyPress, Qt::Key_I, Qt::ShiftModifier, "I");
    EXPECT_TRUE(view.statusShown());
    sendKey(QEvent::KeyPress, Qt::Key_I, Qt::NoModifier, "i");
    EXPECT_FALSE(view.statusShown());

    sendKey(QEvent::KeyPress, Qt::Key_F, Qt::NoModifier, "f");
    EXPECT_TRUE(qtWindow().windowStates() & Qt::WindowFullScreen);
    sendKey(QEvent::KeyPress, Qt::Key_F, Qt::ShiftModifier, "F");
    EXPECT_FALSE(qtWindow().windowStates() & Qt::WindowFullScreen);
    EXPECT_FALSE(pumpSome()) << "none of them ends the run";
    EXPECT_EQ(captured.text(), "");
}

// Key presses are collected in the backend until the run fetches them with takeRequests, which
// also empties the collection. Steps keep their order and repeats count, while the pause is
// reduced to whether it changed.
TEST_F(OffscreenWindow, DigitsStepTheSettingsAndSpaceTogglesThePauseForTheRun) {
    EXPECT_TRUE(backend->takeRequests().steps.empty());
    sendKey(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1");
    sendKey(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, "4");
    sendKey(QEvent::KeyPress, Qt::Key_4, Qt::NoModifier, "4", true);  // held: it goes on stepping
    sendKey(QEvent::KeyPress, Qt::Key_6, Qt::KeypadModifier, "6");
    sendKey(QEvent::KeyPress, Qt::Key_2, Qt::ControlModifier, {});  // not a setting's key
    // Key 7 adds no step, and neither does the 2 with Ctrl, so the six digit events leave four
    // steps. The 6 counts although it comes from the keypad.
    sendKey(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7");
    sendKey(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    sendKey(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);  // held: no flicker
    EXPECT_FALSE(pumpSome());
    const WindowRequests requests = backend->takeRequests();
    EXPECT_EQ(requests.steps, (std::vector<SettingStep>{{PictureSetting::Brightness, false},
                                                        {PictureSetting::Contrast, true},
                                                        {PictureSetting::Contrast, true},
                                                        {PictureSetting::Color, true}}));
    EXPECT_TRUE(requests.pauseToggled);
    const WindowRequests again = backend->takeRequests();
    EXPECT_TRUE(again.steps.empty()) << "taken once";
    EXPECT_FALSE(again.pauseToggled);
    // Pressed twice before the run asks: paused and resumed, nothing to do.
    sendKey(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    // The second press cancels the first, so an even number of presses between two fetches leaves
    // the flag false.
    sendKey(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_FALSE(backend->takeRequests().pauseToggled);
    EXPECT_EQ(captured.text(), "");
}

TEST_F(OffscreenWindow, TheRunRetitlesTheWindow) {
    // The title goes straight to the backend here, without ImageWindow. The dash is not ASCII, so
    // this also checks that UTF-8 text reaches the Qt window unharmed.
    backend->setTitle("Quorvix CVBS-Image-Grabber  [Mode 3 : 9 x 4; 0.32 s] \u2014 paused");
    EXPECT_EQ(qtWindow().title().toStdString(), "Quorvix CVBS-Image-Grabber  [Mode 3 : 9 x 4; 0.32 s] \u2014 paused");
}

// The offscreen platform's screen is 800 x 800, and its windows have a small frame once shown.
TEST_F(OffscreenWindow, AModesWindowLargerThanTheScreenStartsAtTheTrueShapeFittedToIt) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
    const QMargins frame = qtWindow().frameMargins();
    // The frame takes part of the 800 x 800 screen, so the largest client area that fits is
    // smaller by its margins. It is computed from the shown window, not assumed.
    const Size fits{800 - frame.left() - frame.right(), 800 - frame.top() - frame.bottom()};
    struct Case {
        Size client;
        bool trueShape;
        Size shown;
    };
    // Mode 0's 1888 x 576 at 16:39 is 775 x 576, mode 6's 472 x 573 at 64:39 775 x 573.
    const Picture mode0(1888, 576, {16, 39});
    const Picture mode6(472, 573, {64, 39});
    // The last two cases sit on either side of the limit: one row too many switches to the true
    // shape at 775 x 573, while a client of just the fitting size is kept and stays stretched. In
    // this loop, picture is the pair's pointer and hides the fixture's member.
    for (const auto& [picture, c] : {std::pair{&mode0, Case{{1888, 576}, true, {775, 576}}},
                                     std::pair{&mode6, Case{{944, 573}, true, {775, 573}}},
                                     std::pair{&mode6, Case{{fits.width, fits.height + 1}, true, {775, 573}}},
                                     std::pair{&mode6, Case{fits, false, fits}}}) {
        // The window goes before the backend it refers to.
        window.reset();
        backend.reset();  // one application at a time
        backend = openDisplayBackend({}, captured.console(), captured.console());
        // Opened on the backend directly, so the requested client size arrives as it stands and
        // the choice of shape is the backend's own.
        backend->open(*picture, "t", c.client.width, c.client.height);
        pumpSome();
        const PictureWindow& view = *static_cast<QtBackend&>(*backend).pictureWindow();
        EXPECT_EQ(view.trueShape(), c.trueShape) << c.client.width << " x " << c.client.height;
        EXPECT_EQ(view.size(), QSize(c.shown.width, c.shown.height)) << c.client.width << " x " << c.client.height;
    }
}

TEST_F(OffscreenWindow, QEndsThePumpInTheSamePassInEitherCase) {
    for (const char* text : {"q", "Q"}) {
        window.reset();
        backend.reset();
        // The test framework has already run SetUp once, so the objects from that run or from the
        // previous case are destroyed before it is called again.
        SetUp();  // a fresh application and window for each case
        // Both cases use the same key code without a modifier and differ just in the text.
        QCoreApplication::postEvent(&qtWindow(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, text));
        EXPECT_TRUE(backend->pump()) << text;
        EXPECT_FALSE(qtWindow().isVisible()) << text;
    }
}

TEST_F(OffscreenWindow, SSavesThePictureInTheCurrentFolderAndSaysItsName) {
    const auto folder = std::filesystem::temp_directory_path() / ("quorvix-key-s-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // The current folder belongs to the whole process, so it is put back right after the key
    // presses and before any assertion can leave the test early.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    sendKey(QEvent::KeyPress, Qt::Key_S, Qt::NoModifier, "s");
    sendKey(QEvent::KeyPress, Qt::Key_S, Qt::ShiftModifier, "S");
    std::filesystem::current_path(before);

    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    std::string said;
    for (const std::string& name : files) {
        // The expected text is rebuilt from the names found on disk, since the time in them cannot
        // be known beforehand.
        said += "quorvix: picture saved as " + name + "\n";
        const QImage saved(QString::fromStdString((folder / name).string()));
        ASSERT_EQ(saved.size(), QSize(9, 4)) << name << ": picture size, not window size";
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x) EXPECT_EQ(saved.pixel(x, y) & 0x00FFFFFFu, picture.pixel(x, y)) << name;
    }
    std::filesystem::remove_all(folder);
    // Two presses within the same second, or either side of a second's change.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[0].starts_with("quorvix-") && files[0].ends_with(".png")) << files[0];
    // The sorted names need not be in the order of saving, because the dash of a name ending in
    // -2.png sorts before the dot of the unnumbered one. So the length is compared, and then each
    // name is looked up.
    EXPECT_EQ(captured.text().size(), said.size());
    for (const std::string& name : files) EXPECT_NE(captured.text().find(name + "\n"), std::string::npos) << name;
}

// What the window paints, as the screen shows it. A repaint is asked for with an update request,
// which the platform delivers after a few milliseconds.
QImage shown(QWindow& window) {
    // Ten rounds of 5 ms give the update request at least 50 ms to arrive and be painted before
    // the window is grabbed. The fixed RGB32 format lets two grabs be compared as whole images.
    for (int i = 0; i < 10; ++i) {
        QThread::msleep(5);
        QCoreApplication::processEvents();
    }
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(OffscreenWindow, TrueShapeShowsTheWholePictureLetterboxedAndTheStatusLineOnlyOnScreen) {
    const QImage stretched = shown(qtWindow());
    ASSERT_EQ(stretched.size(), QSize(18, 4));
    // Client column 17 shows picture column 17 / 2 = 8, the last one.
    EXPECT_EQ(stretched.pixel(17, 3) & 0x00FFFFFFu, picture.pixel(8, 3)) << "the mode's 2x stretch";

    // The picture's pixels are square here: 9 x 4 in the middle of 18 x 4, at 1:1.
    sendKey(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    const QImage letterboxed = shown(qtWindow());
    ASSERT_EQ(letterboxed.size(), QSize(18, 4));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 18; ++x) {
            // The bars share 18 - 9 = 9 columns, 4 on the left and 5 on the right, so the picture
            // covers columns 4 to 12. Outside it the view is black.
            const bool inside = x >= 4 && x < 13;
            const QRgb expected = inside ? picture.pixel(x - 4, y) : 0u;
            EXPECT_EQ(letterboxed.pixel(x, y) & 0x00FFFFFFu, expected) << x << "," << y;
        }
    }

    // Four rows leave no room to tell the status line from the picture, so the window is enlarged
    // before the line is switched on.
    qtWindow().resize(120, 90);
    const QImage status = [&] {
        sendKey(QEvent::KeyPress, Qt::Key_I, Qt::NoModifier, "i");
        backend->showStatus(ViewStatus{.runMode = 3, .reported = true, .dfPAL = -29});
        return shown(qtWindow());
    }();
    sendKey(QEvent::KeyPress, Qt::Key_I, Qt::NoModifier, "i");
    // The same view with the line hidden again is the reference. True shape stays on for both
    // grabs, so the line is what they differ in, and rows 60 to 89 have to be the same.
    const QImage plain = shown(qtWindow());
    EXPECT_NE(status, plain) << "the status line is painted";
    EXPECT_EQ(status.copy(0, 60, 120, 30), plain.copy(0, 60, 120, 30)) << "over the top of the picture only";
    pressCtrlC();
    const QImage copied = qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
    EXPECT_EQ(copied.size(), QSize(9, 4)) << "the copy is the picture, not the view";
}

TEST_F(OffscreenWindow, SnapshotPngEqualsThePixelStore) {
    const auto path = std::filesystem::temp_directory_path() / ("quorvix-snapshot-" + std::to_string(getpid()) + ".png");
    std::string reason;
    ASSERT_TRUE(saveSnapshot(picture, path.string(), reason)) << reason;
    QImage saved(QString::fromStdString(path.string()));
    // QImage has read the file into memory by now, so it can be removed before the assertions,
    // which might end the test early.
    std::filesystem::remove(path);
    ASSERT_EQ(saved.size(), QSize(9, 4)) << "picture size, not window size";
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(saved.pixel(x, y) & 0x00FFFFFFu, picture.pixel(x, y)) << x << "," << y;
}

// Both shapes of mode 6's picture: the exact one at its size with its pixels' 64:39 in the
// density, and 4:3 at 768 x 576 with square pixels, the smooth scale of the exact one.
TEST(Snapshot, FourThreeIsTheSmoothScaleOfTheExactPictureAt768By576) {
    Picture picture(472, 573, {64, 39});
    for (std::int32_t y = 0; y < picture.height(); ++y)
        for (std::int32_t x = 0; x < picture.width(); ++x)
            picture.putPixel(x, y, static_cast<std::uint32_t>((x * 255 / 471) << 16 | (y * 255 / 572) << 8 | ((x ^ y) & 0xFF)));
    const auto folder = std::filesystem::temp_directory_path() / ("quorvix-shape-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string reason;
    ASSERT_TRUE(saveSnapshot(picture, (folder / "exact.png").string(), reason)) << reason;
    ASSERT_TRUE(saveSnapshot(picture, (folder / "four-three.png").string(), reason, SnapshotShape::FourThree)) << reason;
    const QImage exact(QString::fromStdString((folder / "exact.png").string()));
    const QImage fourThree(QString::fromStdString((folder / "four-three.png").string()));
    std::filesystem::remove_all(folder);

    ASSERT_EQ(exact.size(), QSize(472, 573));
    // A pixel 64 wide and 39 high means fewer dots per metre across than down, in the ratio 39 to
    // 64. The products are compared as whole numbers, so densities rounded separately could miss
    // the equality.
    EXPECT_EQ(exact.dotsPerMeterX() * 64, exact.dotsPerMeterY() * 39) << "the pixels' shape";
    ASSERT_EQ(fourThree.size(), QSize(768, 576));
    EXPECT_EQ(fourThree.dotsPerMeterX(), fourThree.dotsPerMeterY()) << "square pixels";
    // The expected image is made from the saved exact picture with Qt's own smooth scaling, in
    // RGB32 on both sides, so a different format after loading cannot make equal pixels compare as
    // unequal.
    const QImage scaled = exact.convertToFormat(QImage::Format_RGB32)
                              .scaled(768, 576, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    EXPECT_EQ(fourThree.convertToFormat(QImage::Format_RGB32), scaled);
}

TEST(Snapshot, UnwritablePathFails) {
    const Picture picture(2, 2);
    std::string reason;
    EXPECT_FALSE(saveSnapshot(picture, "/nonexistent-dir/quorvix.png", reason));
    // The reason is the bare system text, without the program's name or the path.
    EXPECT_EQ(reason, "No such file or directory");
}

TEST(DisplayBackends, HeadlessWhenAskedOrWhenNoDisplayOpens) {
    Console console;
    Console errors(stderr);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // The values are copied, because the setenv calls below may invalidate the pointers from
    // getenv. Afterwards the pointers serve just to tell whether a variable was set.
    const std::string savedPlatform = platform ? platform : "";
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display ? display : "";

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::internal::CaptureStderr();
    auto asked = openDisplayBackend({.headless = true}, console, errors);
    // Headless by request is no failure, so nothing is reported, even though the offscreen
    // platform would have opened.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(dynamic_cast<HeadlessBackend*>(asked.get()), nullptr);

    // With xcb chosen and DISPLAY unset there is no X server to connect to. The opening must still
    // return a usable backend and say so in one line on the error console.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("DISPLAY");
    testing::internal::CaptureStderr();
    auto fallback = openDisplayBackend({}, console, errors);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorvix: no display, running headless\n");
    ASSERT_NE(dynamic_cast<HeadlessBackend*>(fallback.get()), nullptr);
    const Picture picture(3, 3);
    fallback->open(picture, "x", 3, 3);
    // A headless backend accepts pictures, never asks here to quit and reports no arrow key as
    // down, so a run can go on without a window.
    EXPECT_TRUE(fallback->present(picture));
    EXPECT_FALSE(fallback->pump());
    EXPECT_FALSE(fallback->queryKey(ArrowKey::Left));
    EXPECT_FALSE(fallback->queryKey(ArrowKey::Right));

    // The environment is shared by the tests of this process, so each variable returns to its
    // former value, or to being unset. DISPLAY needs no other branch, as it was removed above.
    if (platform) setenv("QT_QPA_PLATFORM", savedPlatform.c_str(), 1);
    else unsetenv("QT_QPA_PLATFORM");
    if (display) setenv("DISPLAY", savedDisplay.c_str(), 1);
}

}  // namespace
}  // namespace quorvix
