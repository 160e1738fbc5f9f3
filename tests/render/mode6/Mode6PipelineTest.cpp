// The pipeline as the renderer drives it: the view pass, the hand-out and who runs the jobs
// (two workers, the main thread at once with --deterministic, or nobody without workers).
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "render/ModePictures.h"
#include "render/Mode6Pipeline.h"
#include "render/Mode6Views.h"
#include "tests/render/mode6/Mode6Fixture.h"

namespace quorvix {
namespace {

class Mode6PipelineTest : public testing::Test {
protected:
    Mode6PipelineTest() {
        fields.fill(0, 20);
        fields.fill(500, 511);
    }

    std::unique_ptr<Mode6Pipeline> makePipeline(Mode6Options options) {
        return std::make_unique<Mode6Pipeline>(fields.decoder, fields.live(), adjust, picture, sink, out.console(),
                                               options);
    }
    // The place of the packet at whose storing slot s's view pass runs: line 20.
    static PacketPlace passAt(std::int32_t s) { return PacketPlace{.slot = s, .lineInField = 20}; }

    // Decodes, quad then pair, every job of `slot` as the workers would.
    void decodeSlot(Mode6Planes& planes, std::int32_t slot) { decodeSlot(planes, slot, adjust); }
    void decodeSlot(Mode6Planes& planes, std::int32_t slot, const ImageAdjust& with) {
        const Mode6Source source{fields.decoder, with, fields.live()};
        for (std::int32_t line = 0; line <= 340; ++line) {
            decodeQuadLine(source, planes, slot, line);
            decodePairLine(source, planes, slot, line);
        }
    }

    test::StoredFields fields{15};
    ImageAdjust adjust;
    Picture picture = *blankPicture(6);
    test::PresentCount sink;
    test::CapturedConsole out;
};

TEST_F(Mode6PipelineTest, DeterministicViewPassesRunEachHandOutsJobsAtOnce) {
    const auto pipeline = makePipeline({.deterministic = true});
    EXPECT_FALSE(pipeline->hasWorkers());
    pipeline->viewPass(passAt(7));
    EXPECT_EQ(pipeline->jobQueue().counters().nextJob, 1044);
    pipeline->viewPass(passAt(9));
    const JobCounters counters = pipeline->jobQueue().counters();
    EXPECT_EQ(counters.jobLimit, 2068);
    EXPECT_EQ(counters.nextJob, 2068);
    EXPECT_EQ(sink.presents, 2);
    EXPECT_EQ(out.text(), "");

    // Pass 7 decoded slot 1, pass 9 slot 3; nothing else.
    Mode6Planes expected;
    decodeSlot(expected, 1);
    decodeSlot(expected, 3);
    EXPECT_TRUE(test::samePlanes(pipeline->planes(), expected));
}

TEST_F(Mode6PipelineTest, ViewPassComposesBeforeItHandsOut) {
    const auto pipeline = makePipeline({.deterministic = true});
    pipeline->viewPass(passAt(7));
    pipeline->viewPass(passAt(9));
    // The picture shows the planes as the jobs of pass 7 left them, not those of pass 9.
    Mode6Planes afterPass7;
    decodeSlot(afterPass7, 1);
    Picture expected = *blankPicture(6);
    composeView(afterPass7, kViewPair, expected);
    Picture afterPass9 = *blankPicture(6);
    composeView(pipeline->planes(), kViewPair, afterPass9);
    EXPECT_EQ(picture, expected);
    EXPECT_NE(picture, afterPass9);
}

struct StartUpCase {
    std::int32_t packetCount;
    std::string printed;
    bool decodes;
};
void PrintTo(const StartUpCase& c, std::ostream* out) { *out << "packetCount " << c.packetCount; }

class Mode6StartUp : public Mode6PipelineTest, public testing::WithParamInterface<StartUpCase> {};

TEST_P(Mode6StartUp, DeterministicRunPrintsAndDropsLikeOneWorker) {
    const StartUpCase c = GetParam();
    fields.packetCount.store(c.packetCount);
    const auto pipeline = makePipeline({.deterministic = true});
    pipeline->viewPass(passAt(9));
    // During start-up: the first pass takes job (0, 0) and drops the rest, the second finds
    // none; each prints "*".
    EXPECT_EQ(out.text(), c.printed);
    EXPECT_EQ(pipeline->jobQueue().counters().nextJob, 2068);
    EXPECT_EQ(test::writtenRows(pipeline->planes().quadRgb).empty(), !c.decodes);
}

INSTANTIATE_TEST_SUITE_P(Boundary, Mode6StartUp,
                         testing::Values(StartUpCase{1125, "**", false}, StartUpCase{1126, "", true}));

TEST_F(Mode6PipelineTest, ArrowKeysChooseTheViewThatStaysUntilTheOtherKey) {
    const auto pipeline = makePipeline({.deterministic = true});
    EXPECT_EQ(pipeline->viewSelect(), kViewPair);
    pipeline->setViewKeys({.left = true});
    pipeline->viewPass(passAt(7));
    EXPECT_EQ(pipeline->viewSelect(), kViewFullFrame);
    pipeline->setViewKeys({});
    pipeline->viewPass(passAt(9));
    EXPECT_EQ(pipeline->viewSelect(), kViewFullFrame);
    pipeline->setViewKeys({.right = true});
    pipeline->viewPass(passAt(11));
    EXPECT_EQ(pipeline->viewSelect(), kViewPair);
}

// The window is asked once a buffer; a press it reported stays until a view pass has seen
// it, even when the window is asked again first (a buffer without a view pass).
TEST_F(Mode6PipelineTest, APressNoViewPassHasSeenIsKept) {
    const auto pipeline = makePipeline({.deterministic = true});
    pipeline->setViewKeys({.left = true});
    pipeline->setViewKeys({});
    pipeline->viewPass(passAt(7));
    EXPECT_EQ(pipeline->viewSelect(), kViewFullFrame);
    // Seen: the next answer replaces it.
    pipeline->setViewKeys({.right = true});
    pipeline->setViewKeys({});
    pipeline->setViewKeys({.left = true});
    pipeline->viewPass(passAt(9));
    EXPECT_EQ(pipeline->viewSelect(), kViewPair) << "right was pressed before the pass too, and right wins";
    pipeline->setViewKeys({.left = true});
    pipeline->viewPass(passAt(11));
    pipeline->setViewKeys({});
    pipeline->viewPass(passAt(13));
    EXPECT_EQ(pipeline->viewSelect(), kViewFullFrame);
}

TEST_F(Mode6PipelineTest, AfterStoreRunsTheViewPassAtLine20OfOddFields) {
    const auto pipeline = makePipeline({.deterministic = true});
    struct Packet {
        std::int32_t fieldNumber;
        std::int32_t line;
        int presents;
    };
    for (const Packet p : {Packet{8, 20, 0}, Packet{9, 19, 0}, Packet{9, 21, 0}, Packet{9, 20, 1},
                           Packet{512 + 11, 20, 2}}) {
        fields.status.fieldNumber = p.fieldNumber;
        pipeline->afterStore(placeInField(fields.status, p.line, 0));
        EXPECT_EQ(sink.presents, p.presents) << p.fieldNumber << "/" << p.line;
    }
    // Field 523 is slot 11: its hand-out stops at line 20 of slot 6.
    EXPECT_EQ(pipeline->jobQueue().counters().jobLimit, 6 * 512 + 20);
}

TEST_F(Mode6PipelineTest, WithoutWorkersTheMainThreadQuadDecodesEachPacket) {
    const auto pipeline = makePipeline({.withoutWorkers = true});
    EXPECT_FALSE(pipeline->hasWorkers());
    Mode6Planes expected;
    const Mode6Source source{fields.decoder, adjust, fields.live()};
    // Field 8 (slot 8): a = 3. Every line of it, view passes at line 20 of the odd fields.
    for (const std::int32_t fieldNumber : {8, 9}) {
        fields.status.fieldNumber = fieldNumber;
        for (std::int32_t line = 0; line < 320; ++line) {
            pipeline->afterStore(placeInField(fields.status, line, 0));
            decodeQuadLine(source, expected, fieldNumber - 5, line);
        }
    }
    EXPECT_FALSE(test::writtenRows(pipeline->planes().quadRgb).empty());
    EXPECT_TRUE(test::samePlanes(pipeline->planes(), expected));
    EXPECT_TRUE(test::writtenRows(pipeline->planes().pairRgb).empty());
    EXPECT_EQ(sink.presents, 1);
    EXPECT_EQ(out.text(), "");  // no drain, no start-up marks
}

TEST_F(Mode6PipelineTest, ThreadedWorkersDecodeAFrameAsTheDeterministicRunDoes) {
    const auto deterministic = makePipeline({.deterministic = true});
    const auto threaded = makePipeline({});
    ASSERT_TRUE(threaded->hasWorkers());
    // One hand-out (slot 1): within a frame no two jobs store into the same cell, so the
    // order in which the two workers run them cannot show.
    deterministic->viewPass(passAt(7));
    threaded->viewPass(passAt(7));
    // Let the workers take every job, then finish the ones they hold.
    if (threaded->jobQueue().drainPending()) threaded->jobQueue().waitIdle();
    threaded->stopWorkers();
    EXPECT_EQ(threaded->jobQueue().counters().nextJob, 1044);
    EXPECT_FALSE(test::writtenRows(threaded->planes().quadRgb).empty());
    EXPECT_TRUE(test::samePlanes(threaded->planes(), deterministic->planes()));
    EXPECT_EQ(out.text(), "");
}

// New settings reach the jobs of the next hand-out, on the workers as on the main thread; the
// hand-out before keeps the settings it was made with.
TEST_F(Mode6PipelineTest, NewSettingsTakeEffectWithTheNextHandOut) {
    const ImageAdjust changed{10, 200, 120};
    for (const Mode6Options options : {Mode6Options{.deterministic = true}, Mode6Options{}}) {
        const auto pipeline = makePipeline(options);
        pipeline->viewPass(passAt(7));
        pipeline->setAdjust(changed);
        if (pipeline->hasWorkers()) {
            // Slot 1's jobs done before slot 3's start, so that no two write a cell in either order.
            while (pipeline->jobQueue().anyJobReads(1)) std::this_thread::yield();
        }
        pipeline->viewPass(passAt(9));
        if (pipeline->hasWorkers()) {
            if (pipeline->jobQueue().drainPending()) pipeline->jobQueue().waitIdle();
            pipeline->stopWorkers();
        }
        Mode6Planes expected;
        decodeSlot(expected, 1);
        decodeSlot(expected, 3, changed);
        EXPECT_TRUE(test::samePlanes(pipeline->planes(), expected)) << pipeline->hasWorkers();
        Mode6Planes unchanged;
        decodeSlot(unchanged, 1);
        decodeSlot(unchanged, 3);
        EXPECT_FALSE(test::samePlanes(pipeline->planes(), unchanged)) << pipeline->hasWorkers();
    }
}

// View passes of a stream whose field numbers jump back by 6 and then ahead by 200: how many
// jobs each hand-out covers. The deterministic run keeps every hand-out whole, up to nearly
// the whole ring; with workers a hand-out never covers more than a frame's worth.
TEST_F(Mode6PipelineTest, AHandOutAfterAJumpCoversTheWholeSpanDeterministicAndOneFrameThreaded) {
    struct Pass {
        std::int32_t s;
        std::int32_t deterministicJobs;
        std::int32_t threadedJobs;
    };
    const Pass passes[] = {
        {7, 702, 682},                 // the first: from job 0 to line 20 of slot 2
        {9, 682, 682},   {11, 682, 682},
        {7, 508 * 341, 682},           // back by 6 (13 would come next): round the ring but 4 slots
        {9, 682, 682},
        {211, 202 * 341, 682},         // ahead by 200
        {213, 682, 682},
        {511, 298 * 341, 682},
        {1, 2 * 341, 682},             // across the wrap of the slots, in step
    };
    const auto deterministic = makePipeline({.deterministic = true});
    const auto threaded = makePipeline({});
    ASSERT_TRUE(threaded->hasWorkers());
    for (const Pass pass : passes) {
        SCOPED_TRACE(pass.s);
        deterministic->viewPass(passAt(pass.s));
        threaded->viewPass(passAt(pass.s));
        EXPECT_EQ(deterministic->lastHandOut(), pass.deterministicJobs);
        EXPECT_EQ(threaded->lastHandOut(), pass.threadedJobs);
        EXPECT_EQ(threaded->jobQueue().counters().jobLimit, handOutLimit(pass.s));
    }
}

TEST_F(Mode6PipelineTest, WorkersStopWhenThePipelineGoesAwayMidFrame) {
    for (int run = 0; run < 5; ++run) {
        const auto pipeline = makePipeline({});
        for (const std::int32_t s : {7, 9, 11, 13}) pipeline->viewPass(passAt(s));
    }  // destroyed with jobs pending or running: joins, no hang
    EXPECT_EQ(out.text().find_first_not_of('*'), std::string::npos);
}

TEST_F(Mode6PipelineTest, WorkersPrintTheStartUpMarkAndDropUntilPacket1126) {
    fields.packetCount.store(0);
    const auto pipeline = makePipeline({});
    pipeline->viewPass(passAt(7));
    if (pipeline->jobQueue().drainPending()) pipeline->jobQueue().waitIdle();
    pipeline->stopWorkers();
    const std::string printed = out.text();
    EXPECT_GE(printed.size(), 2u);  // at least one pass of each worker after the wake
    EXPECT_EQ(printed.find_first_not_of('*'), std::string::npos);
    // Job (0, 0) or (0, 1) at most was taken before the drop: even slots decode nothing.
    EXPECT_TRUE(test::writtenRows(pipeline->planes().quadRgb).empty());
    EXPECT_EQ(pipeline->jobQueue().counters().nextJob, 1044);
}

TEST_F(Mode6PipelineTest, ViewPassTimeIsTheNanosecondsOfThePassesSinceItWasTaken) {
    const auto pipeline = makePipeline({.deterministic = true});
    const auto before = std::chrono::steady_clock::now();
    pipeline->viewPass(passAt(7));
    pipeline->viewPass(passAt(9));
    const auto around = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - before);
    const std::uint64_t taken = pipeline->takeViewPassTime();
    EXPECT_GT(taken, 0u);
    EXPECT_LE(taken, static_cast<std::uint64_t>(around.count()));
    EXPECT_EQ(pipeline->takeViewPassTime(), 0u);
}

}  // namespace
}  // namespace quorvix
