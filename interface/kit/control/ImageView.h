#pragma once
// An image view: an image filling the bounds, or while animating its frame images in turn,
// the whole list once per animation duration (0: 1/30 s a frame), the given number of times
// (0: until stopped), then the still image again. The frames step on a run-loop timer that
// stopping, and the view's destruction, invalidate.
#include <memory>
#include <vector>

#include "interface/kit/view/View.h"

namespace Vyx::Kit
{

class KitImage;
class Timer;

class ImageView : public View
{
public:
    using View::View;
    ~ImageView() override;
    const char* className() const override { return "ImageView"; }

    const std::shared_ptr<const KitImage>& image() const { return _image; }
    void setImage(std::shared_ptr<const KitImage> image) { _image = std::move(image); }

    void setAnimationImages(std::vector<std::shared_ptr<const KitImage>> images);
    const std::vector<std::shared_ptr<const KitImage>>& animationImages() const { return _frames; }
    void setAnimationDuration(double seconds) { _duration = seconds; }
    double animationDuration() const;
    void setAnimationRepeatCount(int32_t count) { _repeats = count < 0 ? 0 : count; }
    int32_t animationRepeatCount() const { return _repeats; }
    // Needs a run loop and frame images; restarts from the first frame when running.
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return _timer != nullptr; }
    // The image drawn now.
    std::shared_ptr<const KitImage> currentImage() const;

    Size sizeThatFits(Size size) const override;
    void drawContent(DisplayList& list) const override;

private:
    std::shared_ptr<const KitImage> _image;
    std::vector<std::shared_ptr<const KitImage>> _frames;
    double _duration = 0;
    int32_t _repeats = 0;
    size_t _frame = 0;
    int64_t _shown = 0; // frames shown this run
    std::shared_ptr<Timer> _timer;
};

} // namespace Vyx::Kit
