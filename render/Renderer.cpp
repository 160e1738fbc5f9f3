#include "render/Renderer.h"

#include <utility>

#include "render/AccumulatingRenderer.h"
#include "render/AdaptiveRenderer.h"
#include "render/ModePictures.h"
#include "render/Mode6Pipeline.h"

namespace quorvix {

Renderer::Renderer(RenderSettings settings, LineDecoder& decoder, LiveStreamValues live, DisplayBackend& backend,
                   Console& console, FrameSink frameSink)
    : settings_(settings),
      decoder_(decoder),
      live_(live),
      backend_(backend),
      console_(console),
      frameSink_(std::move(frameSink)) {}

// Members go in reverse order: the mode 6 workers stop before the window they draw into.
Renderer::~Renderer() = default;

bool Renderer::renderLine(LinePacket packet, const PacketPlace& place) {
    if (settings_.adaptive) return renderAdaptive(packet, place);
    if (settings_.runMode >= 0 && settings_.runMode <= 5) return renderMode0to5(packet, place);
    if (settings_.runMode == 6) return renderMode6(packet, place);
    return true;  // a mode without a renderer: the packet is not even stored
}

std::unique_ptr<ImageWindow> makeModeWindow(DisplayBackend& backend, std::int32_t runMode) {
    const ModePicture& picture = kModePictures[static_cast<std::size_t>(runMode)];
    return std::make_unique<ImageWindow>(backend, runMode, picture.width, picture.height, picture.label,
                                         picture.windowWidth, picture.windowHeight, pixelAspect(runMode));
}

void Renderer::openWindow() {
    imageWindow_ = settings_.adaptive ? makeAdaptiveWindow(backend_, settings_.runMode)
                                      : makeModeWindow(backend_, settings_.runMode);
    if (!frameSink_) return;
    // Modes 0 to 5 present at each of the 50 field starts a second, mode 6 and the adaptive
    // picture at their 25 pictures a second.
    imageWindow_->setPresentObserver([this](const ImageWindow& window) {
        if (settings_.adaptive || settings_.runMode == 6 || presents_++ % 2 == 0) frameSink_(window);
    });
}

std::unique_ptr<ImageWindow> makeAdaptiveWindow(DisplayBackend& backend, std::int32_t runMode) {
    const Picture picture = adaptivePicture(*adaptivePattern(runMode));
    // Shown 944 wide, as mode 6 shows its picture.
    return std::make_unique<ImageWindow>(backend, runMode, picture.width(), picture.height(), kAdaptiveLabel, 944,
                                         picture.height(), picture.pixelAspect());
}

std::int32_t Renderer::mode6View() const { return mode6_ ? mode6_->viewSelect() : 0; }

bool Renderer::storeLine(LinePacket packet, const PacketPlace& place) {
    if (decodeLinePacket(decoder_, packet, place)) return true;
    console_.write("quorvix: out of memory for the line store\n");
    return false;
}

bool Renderer::renderMode0to5(LinePacket packet, const PacketPlace& place) {
    const AccumulatingMode& mode = kAccumulatingModes[static_cast<std::size_t>(settings_.runMode)];
    if (!imageWindow_) openWindow();
    if (!storeLine(packet, place)) return false;
    const std::int32_t line = place.lineInField;
    if (isPictureLine(line)) {
        const FieldPlan plan = planField(mode, place.slot);
        if (plan.draws) {
            const DrawInputs inputs{decoder_.sine, settings_.adjust, decoder_.dfPAL(),
                                    static_cast<double>(place.refBlank), settings_.secondSetOffset};
            drawLine(mode, plan, line, decoder_.store, inputs, *imageWindow_);
        }
    }
    // Once a field, after the field-start packet has been stored, whether this field draws or not.
    if (line == 0) imageWindow_->present();
    return true;
}

bool Renderer::renderMode6(LinePacket packet, const PacketPlace& place) {
    if (!imageWindow_) {
        openWindow();
        mode6_ = std::make_unique<Mode6Pipeline>(decoder_, live_, settings_.adjust, *imageWindow_, console_,
                                                 timeAccumulator_,
                                                 Mode6Options{.deterministic = settings_.deterministic});
    }
    mode6_->beforeStore(place);
    if (!storeLine(packet, place)) return false;
    mode6_->afterStore(place);
    return true;
}

bool Renderer::renderAdaptive(LinePacket packet, const PacketPlace& place) {
    if (!imageWindow_) {
        openWindow();
        adaptive_ = std::make_unique<AdaptiveRenderer>(*adaptivePattern(settings_.runMode), decoder_, settings_.adjust);
    }
    if (!storeLine(packet, place)) return false;
    if (!adaptive_->lineStored(place)) return true;
    const Picture& picture = adaptive_->picture();
    for (std::int32_t y = 0; y < picture.height(); ++y) {
        const std::span<const std::uint32_t> row = picture.row(y);
        std::copy(row.begin(), row.end(), imageWindow_->pictureRow(y).begin());
    }
    imageWindow_->present();
    return true;
}

}  // namespace quorvix
