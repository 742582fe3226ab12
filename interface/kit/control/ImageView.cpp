/*
 * Draws a still image, or the current frame of a list while a repeating run-loop timer exists;
 * that timer is itself the sign of animating. Starting first stops, so a view has at most one live
 * timer, and drawing and sizing both ask for the current image.
 */
#include "interface/kit/control/ImageView.h"

#include "interface/kit/draw/DisplayList.h"
#include "interface/kit/draw/KitImage.h"
#include "interface/kit/runloop/RunLoop.h"

namespace Vyx::Kit
{

ImageView::~ImageView() { stopAnimating(); }

void ImageView::setAnimationImages(std::vector<std::shared_ptr<const KitImage>> images)
{
    // Read before stopping, which drops the timer. The restart works out its step from the new
    // list, and an empty list leaves the view stopped.
    bool running = isAnimating();
    stopAnimating();
    _frames = std::move(images);
    if (running)
        startAnimating();
}

double ImageView::animationDuration() const
{
    // With no positive duration set, 15 frames take 0.5 s.
    return _duration > 0 ? _duration : double(_frames.size()) / 30.0;
}

void ImageView::startAnimating()
{
    stopAnimating();
    RunLoop* loop = RunLoop::main();
    if (!loop || _frames.empty())
        return;
    _frame = 0;
    // Frame 0 is on show from the start and counts. With 3 frames and 2 repeats the total is 6:
    // five ticks advance, and the sixth stops, so the last frame also gets its full step.
    _shown = 1;
    const double step = animationDuration() / double(_frames.size());
    // The destructor invalidates the timer, so it never fires into a freed view.
    _timer = loop->scheduleTimer(step, true,
                                 [this](Timer&)
                                 {
                                     const int64_t total = int64_t(_frames.size()) * _repeats;
                                     if (_repeats > 0 && _shown >= total)
                                     {
                                         stopAnimating();
                                         return;
                                     }
                                     _frame = (_frame + 1) % _frames.size();
                                     ++_shown;
                                 });
}

void ImageView::stopAnimating()
{
    if (_timer)
        _timer->invalidate();
    _timer.reset();
    _frame = 0;
}

std::shared_ptr<const KitImage> ImageView::currentImage() const
{
    if (isAnimating() && _frame < _frames.size())
        return _frames[_frame];
    return _image;
}

Size ImageView::sizeThatFits(Size size) const
{
    auto i = currentImage();
    return i ? i->size() : size;
}

void ImageView::drawContent(DisplayList& list) const
{
    if (auto i = currentImage())
        list.drawImage(i, shownBounds());
}

} // namespace Vyx::Kit
