#pragma once

#include "platform/services/MailComposer.h"

// The mail composer that turns to every orientation, whatever screen presents it.
class RotatableMFMailComposeViewController final : public platform::MailComposer {
public:
    unsigned supportedInterfaceOrientations() const override;
    bool shouldAutorotate() const override { return true; }
};
