// The Qt backend on Qt's offscreen platform: keys, close requests, clipboard and snapshots.
#include "display/QtBackend.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QWindow>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include "display/Backends.h"
#include "display/ClipboardDib.h"
#include "display/HeadlessBackend.h"
#include "display/ImageWindow.h"
#include "display/Snapshot.h"
#include "tests/support/CapturedConsole.h"

namespace quorvix {
namespace {

using test::CapturedConsole;

class OffscreenWindow : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        backend = openDisplayBackend({}, captured.console(), captured.console());
        ASSERT_NE(dynamic_cast<QtBackend*>(backend.get()), nullptr);
        window = std::make_unique<ImageWindow>(*backend, 3, 9, 4, "0.32 s", 18, 0);
        for (std::int32_t y = 0; y < 4; ++y)
            for (std::int32_t x = 0; x < 9; ++x) window->putPixel(x, y, 0x00102030u * static_cast<std::uint32_t>(x + 1) + static_cast<std::uint32_t>(y));
        window->present();
        pumpSome();
    }

    bool pumpSome() {
        bool quit = false;
        for (int i = 0; i < 5; ++i) quit = backend->pump() || quit;
        return quit;
    }
    QWindow& qtWindow() {
        const auto windows = QGuiApplication::topLevelWindows();
        EXPECT_EQ(windows.size(), 1);
        return *windows.front();
    }
    void sendKey(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {},
                 bool autoRepeat = false) {
        QKeyEvent event(type, key, modifiers, text, autoRepeat);
        QCoreApplication::sendEvent(&qtWindow(), &event);
    }
    void pressCtrlC() { sendKey(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QString(QChar(3))); }

    CapturedConsole captured;
    std::unique_ptr<DisplayBackend> backend;
    std::unique_ptr<ImageWindow> window;
};

TEST_F(OffscreenWindow, WindowHasTheTitleAndTheRequestedClientArea) {
    EXPECT_EQ(qtWindow().title().toStdString(), "Quorvix CVBS-Image-Grabber  [Mode 3 : 9 x 4; 0.32 s]");
    EXPECT_EQ(qtWindow().size(), QSize(18, 4));
    EXPECT_TRUE(qtWindow().isVisible());
    EXPECT_TRUE(window->present());
}

TEST_F(OffscreenWindow, EscEndsThePumpInTheSamePass) {
    EXPECT_FALSE(pumpSome());
    // Queued like a key press from the window system, so the pump delivers it and the close it posts.
    QCoreApplication::postEvent(&qtWindow(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27))));
    EXPECT_TRUE(backend->pump());
    EXPECT_FALSE(qtWindow().isVisible()) << "the window is gone";
    EXPECT_FALSE(window->present()) << "nothing to draw into any more";
    EXPECT_EQ(window->pixel(0, 0), 0x00102030u) << "the picture stays";
}

TEST_F(OffscreenWindow, CloseRequestOfTheWindowSystemEndsThePump) {
    EXPECT_TRUE(qtWindow().close());
    EXPECT_TRUE(backend->pump());
    EXPECT_TRUE(backend->pump()) << "the quit stays posted";
}

TEST_F(OffscreenWindow, OtherKeysDoNothing) {
    sendKey(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    sendKey(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "c");
    sendKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    EXPECT_FALSE(pumpSome());
    EXPECT_EQ(captured.text(), "");
}

TEST_F(OffscreenWindow, CtrlCPutsThePictureOnTheClipboardAsImageAndBmp) {
    pressCtrlC();
    EXPECT_EQ(captured.text(), "(Clipboard-Copy done)\n");
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasImage());
    const QImage image = qvariant_cast<QImage>(data->imageData());
    ASSERT_EQ(image.size(), QSize(9, 4));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(image.pixel(x, y) & 0x00FFFFFFu, window->pixel(x, y)) << x << "," << y;
    const QByteArray bmp = data->data("image/bmp");
    const auto expected = bmpFileFromDib(clipboardDib(*window));
    ASSERT_EQ(static_cast<std::size_t>(bmp.size()), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reinterpret_cast<const std::uint8_t*>(bmp.constData())));
    EXPECT_FALSE(pumpSome()) << "copying does not close";
}

TEST_F(OffscreenWindow, SecondCopyReplacesTheFirst) {
    pressCtrlC();
    window->putPixel(8, 3, 0x00ABCDEFu);
    pressCtrlC();
    EXPECT_EQ(captured.text(), "(Clipboard-Copy done)\n(Clipboard-Copy done)\n");
    const QImage image = qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
    EXPECT_EQ(image.pixel(8, 3), 0xFFABCDEFu);
}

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

    sendKey(QEvent::KeyPress, Qt::Key_Right);
    sendKey(QEvent::KeyRelease, Qt::Key_Right);
    sendKey(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, {}, true);  // a stray repeat is no new press
    EXPECT_TRUE(backend->queryKey(ArrowKey::Right));
    EXPECT_FALSE(backend->queryKey(ArrowKey::Right));
    EXPECT_FALSE(pumpSome());
}

TEST_F(OffscreenWindow, SnapshotPngEqualsThePixelStore) {
    const auto path = std::filesystem::temp_directory_path() / ("quorvix-snapshot-" + std::to_string(getpid()) + ".png");
    ASSERT_TRUE(saveSnapshot(*window, path.string()));
    QImage saved(QString::fromStdString(path.string()));
    std::filesystem::remove(path);
    ASSERT_EQ(saved.size(), QSize(9, 4)) << "picture size, not window size";
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) EXPECT_EQ(saved.pixel(x, y) & 0x00FFFFFFu, window->pixel(x, y)) << x << "," << y;
}

TEST(Snapshot, UnwritablePathFails) {
    HeadlessBackend backend;
    ImageWindow window(backend, 0, 2, 2, "x");
    EXPECT_FALSE(saveSnapshot(window, "/nonexistent-dir/quorvix.png"));
}

TEST(DisplayBackends, HeadlessWhenAskedOrWhenNoDisplayOpens) {
    Console console;
    Console errors(stderr);
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const std::string savedPlatform = platform ? platform : "";
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display ? display : "";

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::internal::CaptureStderr();
    auto asked = openDisplayBackend({.headless = true}, console, errors);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(dynamic_cast<HeadlessBackend*>(asked.get()), nullptr);

    setenv("QT_QPA_PLATFORM", "xcb", 1);
    unsetenv("DISPLAY");
    testing::internal::CaptureStderr();
    auto fallback = openDisplayBackend({}, console, errors);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorvix: no display, running headless\n");
    ASSERT_NE(dynamic_cast<HeadlessBackend*>(fallback.get()), nullptr);
    ImageWindow window(*fallback, 0, 3, 3, "x");
    EXPECT_TRUE(window.present());
    EXPECT_FALSE(fallback->pump());
    EXPECT_FALSE(fallback->queryKey(ArrowKey::Left));
    EXPECT_FALSE(fallback->queryKey(ArrowKey::Right));

    if (platform) setenv("QT_QPA_PLATFORM", savedPlatform.c_str(), 1);
    else unsetenv("QT_QPA_PLATFORM");
    if (display) setenv("DISPLAY", savedDisplay.c_str(), 1);
}

}  // namespace
}  // namespace quorvix
