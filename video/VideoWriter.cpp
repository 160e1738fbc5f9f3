#include "video/VideoWriter.h"

#include <algorithm>

namespace quorvix {

namespace {

// How often a writer with a pipe and no reader looks for one.
constexpr auto kReaderLookEvery = std::chrono::milliseconds(10);
// Without a reader to look for, nothing has to be checked between frames, so one turn of the loop
// may wait this long.
constexpr auto kIdleWait = std::chrono::seconds(1);

}  // namespace

// encoded_ has to be declared before queue_, since members are initialised in that order and the
// queue's frame size comes from it: 1888 x 576 gives 1,087,488 pixels a frame.
VideoWriter::VideoWriter(const VideoSettings& settings, VideoDestination destination, Console& errors)
    : settings_(settings),
      destination_(destination),
      encoded_(encodedSize(destination.container, settings.width, settings.height)),
      errors_(errors),
      queue_(kQueueFrames,
             static_cast<std::size_t>(encoded_.width) * static_cast<std::size_t>(encoded_.height),
             settings.paced, kStallTime) {}

std::unique_ptr<VideoWriter> VideoWriter::create(const VideoSettings& settings, Console& errors, std::string& error,
                                                 ReplacementRules rules) {
    const std::optional<VideoDestination> destination = chooseVideoDestination(settings.path, error);
    if (!destination) return nullptr;
    const std::string cannot = "quorvix: cannot write video " + settings.path + ": ";
    if (settings.width <= 0 || settings.height <= 0 || settings.aspect.width <= 0 || settings.aspect.height <= 0) {
        error = cannot + "no picture size or pixel aspect";
        return nullptr;
    }

    std::unique_ptr<VideoWriter> writer(new VideoWriter(settings, *destination, errors));
    FrameQueue& queue = writer->queue_;
    std::string reason;
    writer->target_ = OutputFile::open(settings.path, {std::move(rules), [&queue] { queue.markProgress(); }}, reason);
    if (!writer->target_) {
        error = cannot + reason;
        return nullptr;
    }
    writer->encoder_ = VideoEncoder::create(destination->container, settings.width, settings.height, settings.aspect,
                                            *writer->target_, reason);
    if (!writer->encoder_) {
        error = cannot + reason;
        return nullptr;
    }
    if (!writer->target_->readerOpened()) {
        writer->stage_ = Stage::WaitingForReader;
    } else if (!writer->encoder_->writeHeader()) {
        error = cannot + writer->encoder_->error();
        return nullptr;
    }
    writer->thread_ = std::thread([w = writer.get()] { w->run(); });
    return writer;
}

VideoWriter::~VideoWriter() {
    // A writer that create() gave up on never started: its temporary file just goes.
    if (thread_.joinable()) close();
}

bool VideoWriter::fits(const Picture& picture) const {
    return picture.width() == settings_.width && picture.height() == settings_.height;
}

void VideoWriter::copy(const Picture& picture, QueuedFrame& frame) const {
    // Row by row; the padding columns and rows of the encoded size stay black.
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        const std::span<const std::uint32_t> row = picture.row(y);
        std::copy(row.begin(), row.end(),
                  frame.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(encoded_.width));
    }
}

void VideoWriter::write(const Picture& picture, std::uint64_t streamSlot) {
    const std::int64_t place = clock_.place(streamSlot);
    ++offered_;
    if (finished_ || ended_.load(std::memory_order_relaxed) || !fits(picture)) return;
    QueuedFrame* frame = queue_.acquire();
    if (!frame) return;
    copy(picture, *frame);
    frame->place = place;
    queue_.submit(frame);
}

VideoCounts VideoWriter::finish(const Picture& last, std::uint64_t streamSlot) {
    if (finished_) return counts_;
    const std::int64_t place = clock_.place(streamSlot);
    ++offered_;
    if (!ended_.load(std::memory_order_relaxed) && fits(last)) {
        if (QueuedFrame* frame = queue_.acquireLast()) {
            copy(last, *frame);
            frame->place = place;
            queue_.submit(frame);
        }
    }
    return close();
}

void VideoWriter::discard() {
    if (finished_) return;
    stopThread();
    // The encoder refers to the target, so it has to go first.
    encoder_.reset();
    target_.reset();  // removes the temporary file
}

void VideoWriter::stopThread() {
    finished_ = true;
    target_->limitStall();
    queue_.close();
    thread_.join();
}

VideoCounts VideoWriter::close() {
    if (finished_) return counts_;
    stopThread();
    std::string reason;
    const bool closed = target_->close(reason);  // a file that never got a frame goes
    if (!closed) errors_.write("quorvix: cannot write video " + settings_.path + ": " + reason + "\n");
    const OutputFailure failure = target_->failure();
    const bool readerLeft = failure == OutputFailure::ReaderGone || failure == OutputFailure::ReaderStuck;
    const bool endedEarly = stage_ == Stage::Ended && !readerLeft;
    const bool nobodyRead = stage_ == Stage::WaitingForReader;
    const std::int64_t delivered = encoder_->framesWritten() - repeats_;
    counts_ = VideoCounts{encoder_->framesWritten(), offered_ - delivered,
                          !closed || placeFailed_ || endedEarly || nobodyRead};
    if (nobodyRead) {
        errors_.write("quorvix: video " + settings_.path + ": nobody read the video\n");
        return counts_;
    }
    const char* ending = !target_->isStream() && counts_.written == 0 ? "; no video written"
                         : endedEarly                                 ? "; it ends early"
                                                                      : "";
    errors_.print("quorvix: video %s: %lld frames written, %lld dropped%s\n", settings_.path.c_str(),
                  static_cast<long long>(counts_.written), static_cast<long long>(counts_.dropped), ending);
    return counts_;
}

void VideoWriter::run() {
    OutputFile::blockBrokenPipeSignal();
    for (;;) {
        if (stage_ == Stage::WaitingForReader && target_->readerOpened()) {
            stage_ = Stage::Writing;
            if (!encoder_->writeHeader()) end();
        } else if (stage_ == Stage::WaitingForReader && target_->failure() != OutputFailure::None) {
            end();
        }
        QueuedFrame* frame = queue_.take(stage_ == Stage::WaitingForReader ? kReaderLookEvery : kIdleWait);
        if (!frame) {
            if (queue_.closedAndEmpty()) break;
            continue;
        }
        // Before a reader is there, and after the video ended, frames are dropped.
        if (stage_ == Stage::Writing) writeFrame(*frame);
        queue_.release(frame);
        queue_.markProgress();
    }
    if (stage_ == Stage::Writing && !encoder_->finish()) end();
    placeOnceWritten();  // an encoder that held its first frames until the end
}

void VideoWriter::writeFrame(const QueuedFrame& frame) {
    // YUV4MPEG2 has no time stamps: the last frame fills the places the stream lost. Once a
    // live run into a stream has ended, the frames still queued go out without that filling: a
    // reader slower than the video (which drops frames, and so gets their time as repeats) is
    // not kept waiting for the whole backlog of time.
    const bool filling = !(settings_.paced && target_->isStream() && queue_.closed());
    if (destination_.container == VideoContainer::Yuv4Mpeg && lastPlace_ && filling) {
        for (std::int64_t place = *lastPlace_ + 1; place < frame.place; ++place) {
            if (!encoder_->repeatLast(place)) return end();
            ++repeats_;
        }
    }
    if (!encoder_->encode(frame.pixels, frame.place)) return end();
    lastPlace_ = frame.place;
    placeOnceWritten();
}

void VideoWriter::placeOnceWritten() {
    if (placeTried_ || encoder_->framesWritten() == 0) return;
    placeTried_ = true;
    std::string reason;
    if (target_->place(reason)) return;
    // The frames are kept under the name they were written under.
    placeFailed_ = true;
    target_->keep();
    errors_.write("quorvix: video kept as " + target_->temporaryPath() + ": cannot rename it " + settings_.path + ": " +
                  reason + "\n");
}

void VideoWriter::end() {
    stage_ = Stage::Ended;
    ended_.store(true, std::memory_order_relaxed);
    // A reader that went away or stopped is the whole story; anything else says what failed.
    const OutputFailure failure = target_->failure();
    const std::string& why = failure == OutputFailure::ReaderGone || failure == OutputFailure::ReaderStuck ||
                                     encoder_->error().empty()
                                 ? target_->failureText()
                                 : encoder_->error();
    errors_.write("quorvix: video " + settings_.path + ": " + why + "; the video ends here\n");
}

}  // namespace quorvix
