/*
 * Lets the mail composer rotate to any orientation.
 */
#include "Classes/Library/RotatableMFMailComposeViewController.h"

#include "platform/ui/Device.h"

unsigned RotatableMFMailComposeViewController::supportedInterfaceOrientations() const {
    return platform::ui::OrientationMask::All;
}
