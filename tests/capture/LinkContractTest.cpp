// The replay link and the capture tests' fake keep the USB link's contract: the device they
// list opens and nothing else does, and a read goes through its states as the contract says.
// (The virtual grabber's and the libusb link's checks are in tests/sim and tests/usb.)
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include "capture/CaptureSettings.h"
#include "capture/ReplayLink.h"
#include "capture/StreamFile.h"
#include "tests/capture/FakeUsbLink.h"
#include "tests/capture/LinkContract.h"
#include "tests/support/CapturedConsole.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

struct LinkCase {
    const char* name;
    std::function<std::unique_ptr<UsbLink>(Console& warnings)> make;
};

// Writes a stream file of a header made from the default settings and four full buffers, then
// opens it for replay. On failure it reports the error and returns null, which the tests check
// before using the link.
std::unique_ptr<UsbLink> replayOfFourBuffers(Console& warnings) {
    const std::string path = scratchDir() + "/contract.qvx";
    std::ofstream out(path, std::ios::binary);
    const StreamHeader header = makeStreamHeader(CaptureSettings{}.bytes());
    out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
    const std::vector<char> buffer(kTransferBytes, 7);
    for (int i = 0; i < 4; ++i) out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // Closing flushes what is still buffered, so that the replay finds the whole file.
    out.close();
    std::string error;
    auto link = ReplayLink::open(path, true, warnings, error);
    EXPECT_TRUE(link) << error;
    return link;
}

std::unique_ptr<UsbLink> fakeWithFourBuffers(Console&) {
    auto link = std::make_unique<FakeUsbLink>();
    link->bus = {{FakeDevice{}}};
    // A default FakeReap is a full transfer without bytes, which the fake turns into a zeroed
    // buffer. With none scripted the reap would time out instead.
    for (int i = 0; i < 4; ++i) link->reaps.push_back({});
    return link;
}

const LinkCase kLinks[] = {{"Replay", replayOfFourBuffers}, {"Fake", fakeWithFourBuffers}};

class LinkContract : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkContract, OpensItsGrabberAndNoOtherDevice) {
    // Declared before the link, so the console outlives it.
    CapturedConsole warnings;
    const auto link = GetParam().make(warnings.console());
    ASSERT_TRUE(link);
    const auto busses = link->busses();
    ASSERT_EQ(busses.size(), 1u);
    ASSERT_EQ(busses[0].devices.size(), 1u);
    EXPECT_TRUE(link->open(busses[0].devices[0]));
    UsbDevice other = busses[0].devices[0];
    // Vendor and product stay those of the grabber, so only the id can tell the link that this
    // device is not on its list. For the fake, id 1000 means bus 10, and it has one bus.
    other.id += 1000;
    EXPECT_FALSE(link->open(other));
}

TEST_P(LinkContract, ReadIsQueuedUntilReapedAndGoneAfterFree) {
    CapturedConsole warnings;
    const auto link = GetParam().make(warnings.console());
    ASSERT_TRUE(link);
    const auto handle = link->open(link->busses().at(0).devices.at(0));
    ASSERT_TRUE(handle);
    const auto settings = CaptureSettings{}.bytes();
    // The settings go out before any read is queued, and the call must return the number of bytes
    // sent; expectReadLifecycle needs a link that streams.
    ASSERT_EQ(link->controlMsg(*handle, kSettingsRequestType, kSettingsRequest, kSettingsValue, kSettingsIndex,
                               settings, kSettingsTimeoutMs),
              static_cast<int>(settings.size()));
    std::vector<std::uint8_t> buffer(kTransferBytes);
    // A context fresh from bulkSetupAsync has no read queued, as the check requires. The buffer
    // has the full transfer size because the reap must return exactly that many bytes.
    expectReadLifecycle(*link, link->bulkSetupAsync(*handle, kStreamEndpoint), buffer);
}

// Each case's name becomes part of the test's name, so it may hold only letters and digits and
// must be unique.
INSTANTIATE_TEST_SUITE_P(Links, LinkContract, ::testing::ValuesIn(kLinks),
                         [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvix::test
