#include "render/Mode6Pipeline.h"

#include <chrono>
#include <system_error>
#include <utility>


namespace quorvix {

bool jobDecodes(Job job) { return quadLineDecodes(job.slot, job.line) || pairLineDecodes(job.slot, job.line); }

Mode6Pipeline::Mode6Pipeline(const LineDecoder& decoder, LiveStreamValues live, ImageAdjust adjust, Picture& picture,
                             PictureSink& sink, Console& console, Mode6Options options)
    : picture_(picture),
      sink_(sink),
      console_(console),
      adjust_(adjust),
      source_{decoder, adjust_, live},
      decoding_(options.withoutWorkers  ? Decoding::MainThreadQuad
                : options.deterministic ? Decoding::AtHandOut
                                        : Decoding::Workers) {
    queue_.setAdjust(adjust_);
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

void Mode6Pipeline::beforeStore(const PacketPlace& place) {
    // Jobs run only on the workers: a new field may land on the fields they are reading when
    // the field numbers jump back (or far ahead, round the ring).
    if (decoding_ == Decoding::Workers && place.lineInField == 0) queue_.waitForReadersOf(place.slot);
}

void Mode6Pipeline::afterStore(const PacketPlace& place) {
    const std::int32_t s = place.slot;
    const std::int32_t line = place.lineInField;
    // Without workers a line is decoded as soon as field a + 5, the current one, has delivered it.
    if (decoding_ == Decoding::MainThreadQuad) decodeQuadLine(source_, planes_, LineStore::wrapSlot(s - 5), line);
    // The slot is the field number's low bits: an odd slot is an odd field.
    if (line == 20 && (s & 1) != 0) viewPass(place);
}

void Mode6Pipeline::setViewKeys(ViewKeys keys) {
    // A press that no view pass has seen yet stays until one does, as the window's own
    // "pressed since the last query" does; a view pass that sees a press again selects the same.
    if (!viewKeysSeen_) keys = ViewKeys{keys.left || viewKeys_.left, keys.right || viewKeys_.right};
    viewKeys_ = keys;
    viewKeysSeen_ = false;
}

void Mode6Pipeline::setAdjust(const ImageAdjust& adjust) {
    adjustChanged_ = adjustChanged_ || adjust != adjust_;
    adjust_ = adjust;
}

std::uint64_t Mode6Pipeline::takeViewPassTime() { return std::exchange(viewPassTime_, 0); }

void Mode6Pipeline::viewPass(const PacketPlace& place) {
    // The whole pass, the drain's wait included, counts toward the report's "Time".
    const auto started = std::chrono::steady_clock::now();
    if (decoding_ == Decoding::Workers && queue_.drainPending()) {
        queue_.waitIdle();
        console_.write("*");
    }
    viewSelect_ = selectView(viewKeys_, viewSelect_);
    viewKeysSeen_ = true;
    composeView(planes_, viewSelect_, picture_);
    if (adjustChanged_) {
        // After the drain no job is pending: the hand-out's jobs are the first to take them.
        queue_.setAdjust(adjust_);
        adjustChanged_ = false;
    }
    lastHandOut_ = queue_.handOut(handOutLimit(place.slot), decoding_ == Decoding::Workers);
    if (decoding_ == Decoding::AtHandOut) runJobsNow();
    sink_.present(Presented{picture_, place.fieldStartSlot, true});
    viewPassTime_ += static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
}

void Mode6Pipeline::workerRoutine(int index) {
    for (;;) {
        const Mode6JobQueue::Step step = queue_.workerStep(index, source_.live.packetCountNow(), console_, jobDecodes);
        if (step.stop) return;
        if (step.job) {
            decodeJob(*step.job, step.adjust);
        } else {
            queue_.waitForWake(index);
        }
    }
}

void Mode6Pipeline::runJobsNow() {
    // Exactly one worker's loop, up to the pass that finds no job.
    for (;;) {
        const Mode6JobQueue::Step step = queue_.workerStep(0, source_.live.packetCountNow(), console_, jobDecodes);
        if (!step.job) return;
        decodeJob(*step.job, step.adjust);
    }
}

void Mode6Pipeline::decodeJob(Job job, const ImageAdjust& adjust) {
    const Mode6Source source{source_.decoder, adjust, source_.live};
    decodeQuadLine(source, planes_, job.slot, job.line);
    decodePairLine(source, planes_, job.slot, job.line);
}

}  // namespace quorvix
