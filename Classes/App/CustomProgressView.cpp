/*
 * Sizes itself to its current frame width and the fixed kHeight, whatever size it is offered.
 */
#include "Classes/App/CustomProgressView.h"

platform::ui::Size CustomProgressView::sizeThatFits(platform::ui::Size /*size*/) const {
    return {frame().width(), kHeight};
}
