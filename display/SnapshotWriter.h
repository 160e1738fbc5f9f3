#pragma once
// --snapshot in a run: the picture as it stands at the end of the stream, written once the run
// is over (the picture sink that takes no presents).
#include <optional>
#include <string>

#include "base/Console.h"
#include "base/FileReplacement.h"
#include "base/PictureSink.h"
#include "display/Snapshot.h"

namespace quorvix {

class SnapshotWriter final : public PictureSink {
public:
    // `blank` is the mode's picture as it starts, written when no packet came; none for a mode
    // without a picture, which writes nothing. Messages go to `errors`; `rules` put the file in
    // place.
    SnapshotWriter(std::string path, std::optional<Picture> blank, std::int32_t runMode, Console& errors,
                   SnapshotShape shape, ReplacementRules rules = {});

    void begin(const Picture&) override {}
    void present(const Presented&) override {}
    // Writes the snapshot; false, with the reason printed, when the file could not be written.
    bool finish(const Picture* last, std::uint64_t streamSlot) override;

private:
    std::string path_;
    std::optional<Picture> blank_;
    std::int32_t runMode_;
    Console& errors_;
    SnapshotShape shape_;
    ReplacementRules rules_;
};

}  // namespace quorvix
