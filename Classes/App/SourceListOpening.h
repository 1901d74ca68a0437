#pragma once

// What a screen that opens the source list (scene "sourceVC" or "sourceVC2") sets on it: instantiate the
// scene from the storyboard, dynamic_cast to SourceListOpening, set the value, present. The source list
// implements it.
class SourceListOpening {
public:
    virtual ~SourceListOpening() = default;

    // The list was opened from the search screen.
    virtual void setIsFromSearchVC(bool fromSearch) = 0;
};
