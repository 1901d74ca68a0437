#include "Classes/Reader/ComicReaderViewController.h"

#include "platform/ui/Storyboard.h"

ComicReaderViewController::ComicReaderViewController() = default;
ComicReaderViewController::~ComicReaderViewController() = default;

void ComicReaderViewController::registerScenes() {
    for (const char* storyboard : {"Main_iPhone", "Main_iPad"})
        platform::ui::Storyboard::registerScene(storyboard, kSceneIdentifier,
                                                [] { return std::make_shared<ComicReaderViewController>(); });
}
