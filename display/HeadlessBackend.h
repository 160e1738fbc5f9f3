#pragma once
// The backend of a run without a window: nothing is shown, the pump never reports a close
// and both arrow keys read up.
#include "display/DisplayBackend.h"

namespace quorvix {

class HeadlessBackend final : public DisplayBackend {
public:
    void open(const Picture& picture, const std::string& title, std::int32_t clientWidth,
              std::int32_t clientHeight) override;
    bool present(const Picture& picture) override;
    bool pump() override;
    bool queryKey(ArrowKey key) override;
};

}  // namespace quorvix
