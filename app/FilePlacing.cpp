#include "app/FilePlacing.h"

#include <string_view>

#include "app/SameFile.h"
#include "base/OutputPath.h"

namespace quorvix {

namespace {

bool isTake(std::string_view option) { return option == "--record" || option == "--video"; }

}  // namespace

std::optional<std::string> existingTakeRefusal(const RunOptions& options) {
    if (options.overwrite) return std::nullopt;
    const std::pair<const char*, const std::optional<std::string>*> takes[] = {{"--record", &options.recordPath},
                                                                              {"--video", &options.videoPath}};
    for (const auto& [option, path] : takes) {
        if (!*path) continue;
        const OutputPath where = inspectOutputPath(**path);
        std::string unused;
        if (where.kind == OutputKind::RegularFile && mayReplace(where.target, unused)) {
            return "quorvix: " + std::string(option) + ": " + **path + " exists; add -y (--overwrite) to replace it";
        }
    }
    return std::nullopt;
}

ReplacementRules placingRules(const RunOptions& options, const char* option) {
    // The names as given, kept with the file: its rename may come on the video's thread, at any
    // time of the run.
    return {.replace = options.overwrite || !isTake(option),
            .check = [options, option] { return sameFileNow(options, option); }};
}

}  // namespace quorvix
