#include "render/Mode6Pipeline.h"

#include <system_error>

#include "render/Mode6Views.h"

namespace quorvix {

Mode6Pipeline::Mode6Pipeline(LineDecoder& decoder, const ImageAdjust& adjust, ImageWindow& window, Console& console,
                             std::uint32_t& timeAccumulator, Mode6Options options)
    : decoder_(decoder),
      window_(window),
      console_(console),
      timeAccumulator_(timeAccumulator),
      source_{decoder, adjust},
      decoding_(options.withoutWorkers  ? Decoding::MainThreadQuad
                : options.deterministic ? Decoding::AtHandOut
                                        : Decoding::Workers) {
    if (decoding_ != Decoding::Workers) return;
    try {
        for (int index = 0; index < kWorkers; ++index) {
            workers_[static_cast<std::size_t>(index)] = std::thread([this, index] { workerRoutine(index); });
        }
    } catch (const std::system_error&) {
        // Without its workers the pipeline falls back to decoding on the main thread.
        stopWorkers();
        decoding_ = Decoding::MainThreadQuad;
        console_.write("quorvix: cannot start the mode 6 workers; decoding on the main thread\n");
    }
}

Mode6Pipeline::~Mode6Pipeline() { stopWorkers(); }

void Mode6Pipeline::stopWorkers() {
    queue_.stop();
    for (std::thread& worker : workers_) {
        if (worker.joinable()) worker.join();
    }
}

void Mode6Pipeline::afterStore() {
    const std::int32_t s = decoder_.stream.fieldSlot();
    const std::int32_t line = decoder_.stream.lineInField;
    // Without workers a line is decoded as soon as field a + 5, the current one, has delivered it.
    if (decoding_ == Decoding::MainThreadQuad) decodeQuadLine(source_, planes_, (s - 5) & 0x1FF, line);
    if (line == 20 && (decoder_.stream.status.fieldNumber & 1) != 0) viewPass(s);
}

void Mode6Pipeline::viewPass(std::int32_t s) {
    // Two back-to-back readings: the accumulator grows by the ticks between them.
    timeAccumulator_ -= timeStampLow();
    timeAccumulator_ += timeStampLow();

    if (decoding_ == Decoding::Workers && queue_.drainPending()) {
        queue_.waitIdle();
        console_.write("*");
    }
    viewSelect_ = selectView(window_.backend(), viewSelect_);
    composeView(planes_, viewSelect_, window_);
    queue_.handOut(handOutLimit(s));
    if (decoding_ == Decoding::AtHandOut) runJobsNow();
    window_.present();
}

void Mode6Pipeline::workerRoutine(int index) {
    for (;;) {
        const Mode6JobQueue::Step step = queue_.workerStep(decoder_.stream.packetCountNow(), console_);
        if (step.stop) return;
        if (step.job) {
            decodeJob(*step.job);
        } else {
            queue_.waitForWake(index);
        }
    }
}

void Mode6Pipeline::runJobsNow() {
    // Exactly one worker's loop, up to the pass that finds no job.
    for (;;) {
        const Mode6JobQueue::Step step = queue_.workerStep(decoder_.stream.packetCountNow(), console_);
        if (!step.job) return;
        decodeJob(*step.job);
    }
}

void Mode6Pipeline::decodeJob(Job job) {
    decodeQuadLine(source_, planes_, job.slot, job.line);
    decodePairLine(source_, planes_, job.slot, job.line);
}

}  // namespace quorvix
