#pragma once

// The state of one comic's section on the downloads screen.
class SectionInfo final {
public:
    bool open = false;
};
