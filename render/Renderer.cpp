#include "render/Renderer.h"

#include "render/AccumulatingRenderer.h"
#include "render/ModePictures.h"
#include "render/Mode6Pipeline.h"

namespace quorvix {

Renderer::Renderer(RenderSettings settings, const LineDecoder& decoder, LiveStreamValues live, PictureSink& sink,
                   Console& console)
    : settings_(settings), adjust_(settings.adjust), decoder_(decoder), live_(live), sink_(sink), console_(console) {}

// Members go in reverse order: the mode 6 workers stop before the picture they draw into.
Renderer::~Renderer() = default;

void Renderer::begin() {
    picture_ = blankPicture(settings_.runMode);
    sink_.begin(*picture_);
    if (settings_.runMode == 6) {
        mode6_ = std::make_unique<Mode6Pipeline>(decoder_, live_, adjust_, *picture_, sink_, console_,
                                                 Mode6Options{.deterministic = settings_.deterministic});
    }
}

void Renderer::beforeStore(const PacketPlace& place) {
    if (mode6_) mode6_->beforeStore(place);
}

void Renderer::lineStored(const PacketPlace& place) {
    if (settings_.runMode < 0 || settings_.runMode > 6) return;  // a mode without a renderer
    if (!picture_) begin();
    if (mode6_) {
        mode6_->afterStore(place);
    } else {
        drawMode0to5(place);
    }
}

void Renderer::setViewKeys(ViewKeys keys) {
    if (mode6_) mode6_->setViewKeys(keys);
}

void Renderer::setAdjust(const ImageAdjust& adjust) {
    adjust_ = adjust;
    if (mode6_) mode6_->setAdjust(adjust);
}

std::int32_t Renderer::mode6View() const { return mode6_ ? mode6_->viewSelect() : 0; }

std::uint64_t Renderer::takeViewPassTime() { return mode6_ ? mode6_->takeViewPassTime() : 0; }

void Renderer::drawMode0to5(const PacketPlace& place) {
    const AccumulatingMode& mode = kAccumulatingModes[static_cast<std::size_t>(settings_.runMode)];
    const std::int32_t line = place.lineInField;
    if (isPictureLine(line)) {
        const FieldPlan plan = planField(mode, place.slot);
        if (plan.draws) {
            const DrawInputs inputs{decoder_.sine, adjust_, decoder_.dfPAL(),
                                    static_cast<double>(place.refBlank), settings_.secondSetOffset};
            drawLine(mode, plan, line, decoder_.store, inputs, *picture_);
        }
    }
    // Once a field, after the field-start packet has been stored, whether this field draws or
    // not; modes 0 to 5 present 50 times a second, and every second one is a frame.
    if (line == 0) sink_.present(Presented{*picture_, place.fieldStartSlot, presents_++ % 2 == 0});
}

}  // namespace quorvix
