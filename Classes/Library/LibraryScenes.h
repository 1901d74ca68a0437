#pragma once

// The library screens' scenes and segues in the main storyboards ("Main_iPhone", "Main_iPad").
class LibraryScenes final {
public:
    static void registerScenes();
};
